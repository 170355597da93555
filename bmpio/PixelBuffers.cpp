// ExportPixels and ImportPixels: the buffer's rows walked in tiles by the
// walk the reader and writer move file rows with (bmpio/BandTransfer.h).
// Each tile's rows pass through a stage of rows in the buffer's format that
// stays in the first-level cache, copied a whole run at a time; the kernels
// turn the tile between the stage and the column slices (on import, slices
// of a column stage streamed on into the image), converting each pixel on
// the way.
#include <quarvel/PixelBuffers.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "bmpio/BandTransfer.h"
#include "bmpio/PixelKernels.h"
#include "image/CheckedMath.h"
#include "image/ImageStorage.h"

namespace quarvel {
namespace {

// Rows per piece of the walk: each column slice is a run of 64 pixels (four
// cache lines) read or written at once.
constexpr std::int32_t kTurnedRows = 64;

// Columns turned per kernel call on export (one 8 x 8 block wide); the
// slices of the next as many columns are asked for before each call.
// Columns lie a whole column apart, a stride the hardware prefetchers do not
// follow, and asking for a whole tile at once asks for more lines than can
// be on their way.
constexpr std::int32_t kTurnedColumns = 8;

// What the walk reads is also asked for much further ahead into the outer
// caches only: on export the slices kColumnsAskedFar columns on, on import
// the runs kTilesAskedFar tiles to the right. Asked for only just ahead, the
// lines came while the kernels waited, and memory stayed idle while they
// worked; into the first-level cache, that many lines would evict the ones
// being turned. Export 1.2 to 1.5 times faster, import 1.3 to 2 times (AMD
// Zen 4, 4096 x 4096).
constexpr std::int32_t kColumnsAskedFar = 48;
constexpr std::size_t kTilesAskedFar = 3;

// What is written, the buffer on export or the image on import, goes past
// the caches from this many bytes on: at that size the other side pushes it
// out of them before anyone reads it, and streamed lines are not fetched
// first.
constexpr std::size_t kStreamedBytes = std::size_t{8} << 20;

// A tile's rows in the buffer's format, kStageStride bytes apart: the
// buffer's rows may lie a power of two apart, where rows written a few bytes
// at a time keep pushing each other out of the first-level cache. The 16
// bytes past a row's 4-byte pixels are the room a 3-byte kernel overwrites.
constexpr std::size_t kStageStride = sizeof(Pixel) * kTileColumns + 16;

struct Stage {
  alignas(64) std::uint8_t bytes[kStageStride * kTurnedRows] = {};
};

// A tile's column slices, kTurnedRows pixels apart, for an import: turned
// into here with plain stores, then streamed into the column store a slice
// at a time. Streamed stores mixed with the turn's loads from the rows ran
// at about half the speed (AMD Zen 4); mixed with loads from here they do
// not.
struct ColumnStage {
  alignas(64) Pixel pixels[kTileColumns * kTurnedRows];
};

// Asks for the bytes first .. end - 1 of a buffer row, a line at a time,
// with a locality as __builtin_prefetch takes it.
#if defined(__GNUC__) || defined(__clang__)
#define QUARVEL_PREFETCH_RUN(row, first, end, locality)       \
  do {                                                        \
    for (std::size_t at_ = (first); at_ < (end); at_ += 64) { \
      __builtin_prefetch((row) + at_, 0, locality);           \
    }                                                         \
  } while (false)
#else
#define QUARVEL_PREFETCH_RUN(row, first, end, locality) ((void)(row), (void)(first), (void)(end))
#endif

// The first column at which every row's bytes start a 64-byte line (the
// stride a whole number of lines), or 0 when no column does or the buffer
// is aligned already. Tiles cut from there give each row of a tile whole
// lines: no line is shared by two tiles, written in part by each, which
// streamed stores turn into partial writes and plain ones into a read of
// the line first. Export of a 4096 x 4096 buffer 16 bytes past a line (as
// malloc gives) took 1.2 to 1.7 times as long as into an aligned one.
std::int32_t LineStart(const std::uint8_t* buffer, std::size_t stride, std::size_t pixelBytes,
                       std::int32_t width) {
  constexpr std::size_t kLine = 64;
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(buffer) % kLine;
  if (offset == 0 || stride % kLine != 0) return 0;
  for (std::int32_t x = 1; x < kTileColumns && x < width; ++x) {
    if ((offset + pixelBytes * static_cast<std::size_t>(x)) % kLine == 0) return x;
  }
  return 0;
}

// Every row of the image into the buffer: turn(slices, stage, room, rows,
// columns) converts `columns` column slices into the stage's rows, whose
// bytes up to `room` it may overwrite.
template <typename Turn>
void ExportThrough(const BmpImage& image, std::size_t pixelBytes, std::uint8_t* destination,
                   std::size_t stride, Turn turn) {
  const PixelKernels& kernels = Kernels();
  const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(image.Width());
  const bool stream = rowBytes * static_cast<std::size_t>(image.Height()) >= kStreamedBytes;
  Stage stage;
  const auto visit = [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
                         const Pixel* const* slices) {
    for (std::int32_t k = 0; k < columns; k += kTurnedColumns) {
      for (std::int32_t ahead = 0; ahead < kTurnedColumns; ++ahead) {
        QUARVEL_PREFETCH_SLICE_INTO(image, x0 + k + kTurnedColumns + ahead, top, rows, 3);
        QUARVEL_PREFETCH_SLICE_INTO(image, x0 + k + kColumnsAskedFar + ahead, top, rows, 1);
      }
      const std::size_t at = pixelBytes * static_cast<std::size_t>(k);
      turn(slices + k, stage.bytes + at, kStageStride - at, rows,
           std::min(kTurnedColumns, columns - k));
    }
    kernels.storeRuns(destination + static_cast<std::size_t>(top) * stride +
                          pixelBytes * static_cast<std::size_t>(x0),
                      stride, stage.bytes, kStageStride,
                      pixelBytes * static_cast<std::size_t>(columns), rows, stream);
  };
  const std::int32_t lead = stream ? LineStart(destination, stride, pixelBytes, image.Width()) : 0;
  if (lead > 0) WalkTiles<false>(image, 0, image.Height(), visit, kTurnedRows, 0, lead);
  WalkTiles<false>(image, 0, image.Height(), visit, kTurnedRows, lead);
  kernels.finishStores();
}

// Every row of the buffer into the image: turn(rows, count, columns, slices)
// converts `columns` pixels of `count` stage rows into column slices.
template <typename Turn>
void ImportThrough(BmpImage& image, std::size_t pixelBytes, const std::uint8_t* source,
                   std::size_t stride, Turn turn) {
  const PixelKernels& kernels = Kernels();
  const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(image.Width());
  const auto height = static_cast<std::size_t>(image.Height());
  const bool stream =
      sizeof(Pixel) * static_cast<std::size_t>(image.Width()) * height >= kStreamedBytes;
  Stage stage;
  ColumnStage columnStage;
  Pixel* stageSlices[kTileColumns];
  for (std::int32_t k = 0; k < kTileColumns; ++k) {
    stageSlices[k] = columnStage.pixels + static_cast<std::size_t>(k) * kTurnedRows;
  }
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          Pixel* const* slices) {
        const std::size_t first = pixelBytes * static_cast<std::size_t>(x0);
        const std::size_t run = pixelBytes * static_cast<std::size_t>(columns);
        // The next tile's run of each row, asked for as this one is copied,
        // and a run further on.
        const std::size_t aheadEnd = std::min(rowBytes, first + 2 * run);
        const std::size_t farFirst = std::min(rowBytes, first + kTilesAskedFar * run);
        const std::size_t farEnd = std::min(rowBytes, farFirst + run);
        const std::uint8_t* row = source + static_cast<std::size_t>(top) * stride;
        for (std::int32_t i = 0; i < rows; ++i, row += stride) {
          QUARVEL_PREFETCH_RUN(row, first + run, aheadEnd, 3);
          QUARVEL_PREFETCH_RUN(row, farFirst, farEnd, 1);
          kernels.storeRuns(stage.bytes + kStageStride * static_cast<std::size_t>(i), 0,
                            row + first, 0, run, 1, false);
        }
        turn(stage.bytes, rows, columns, stageSlices);
        // The image's columns lie `height` pixels apart.
        kernels.storeRuns(reinterpret_cast<std::uint8_t*>(slices[0]), sizeof(Pixel) * height,
                          reinterpret_cast<const std::uint8_t*>(columnStage.pixels),
                          sizeof(Pixel) * kTurnedRows,
                          sizeof(Pixel) * static_cast<std::size_t>(rows), columns, stream);
      },
      kTurnedRows);
  kernels.finishStores();
}

void ExportGray(const BmpImage& image, std::uint8_t* destination, std::size_t stride) {
  const PixelKernels& kernels = Kernels();
  ExportThrough(image, 1, destination, stride,
                [&](const Pixel* const* slices, std::uint8_t* rows, std::size_t, std::int32_t count,
                    std::int32_t columns) {
                  kernels.slicesToGrayRows(slices, rows, kStageStride, count, columns);
                });
}

void ImportGray(BmpImage& image, const std::uint8_t* source, std::size_t stride) {
  const PixelKernels& kernels = Kernels();
  ImportThrough(image, 1, source, stride,
                [&](const std::uint8_t* rows, std::int32_t count, std::int32_t columns,
                    Pixel* const* slices) {
                  kernels.grayRowsToSlices(rows, kStageStride, slices, count, columns);
                });
}

// rgb8 (red first) and bgr8.
void Export24(const BmpImage& image, std::uint8_t* destination, std::size_t stride, bool redFirst) {
  const PixelKernels& kernels = Kernels();
  ExportThrough(image, 3, destination, stride,
                [&](const Pixel* const* slices, std::uint8_t* rows, std::size_t room,
                    std::int32_t count, std::int32_t columns) {
                  kernels.slicesToRows24(slices, rows, kStageStride, room, count, columns,
                                         redFirst);
                });
}

void Import24(BmpImage& image, const std::uint8_t* source, std::size_t stride, bool redFirst) {
  const PixelKernels& kernels = Kernels();
  ImportThrough(image, 3, source, stride,
                [&](const std::uint8_t* rows, std::int32_t count, std::int32_t columns,
                    Pixel* const* slices) {
                  kernels.rowsToSlices24(rows, kStageStride, kStageStride, slices, count, columns,
                                         redFirst);
                });
}

// bgra8 and rgba8 (red and blue swapped).
void ExportTurned(const BmpImage& image, std::uint8_t* destination, std::size_t stride, bool swap,
                  bool opaque) {
  const PixelKernels& kernels = Kernels();
  ExportThrough(image, sizeof(Pixel), destination, stride,
                [&](const Pixel* const* slices, std::uint8_t* rows, std::size_t, std::int32_t count,
                    std::int32_t columns) {
                  kernels.slicesToRows(slices, reinterpret_cast<Pixel*>(rows), kStageStride, count,
                                       columns, swap, opaque);
                });
}

void ImportTurned(BmpImage& image, const std::uint8_t* source, std::size_t stride, bool swap) {
  const PixelKernels& kernels = Kernels();
  ImportThrough(image, sizeof(Pixel), source, stride,
                [&](const std::uint8_t* rows, std::int32_t count, std::int32_t columns,
                    Pixel* const* slices) {
                  kernels.rowsToSlices(reinterpret_cast<const Pixel*>(rows), kStageStride, slices,
                                       count, columns, swap);
                });
}

// Every pixel of `image`, already at the depth and size of the import.
void ImportInto(BmpImage& image, PixelFormat format, const std::uint8_t* source,
                std::size_t stride) {
  switch (format) {
    case PixelFormat::kGray8:
      image.FillGrayPalette();
      ImportGray(image, source, stride);
      break;
    case PixelFormat::kRgb8:
    case PixelFormat::kBgr8:
      Import24(image, source, stride, format == PixelFormat::kRgb8);
      break;
    case PixelFormat::kRgba8:
    case PixelFormat::kBgra8:
      ImportTurned(image, source, stride, format == PixelFormat::kRgba8);
      break;
  }
}

// The buffer holds `height` rows of `rowBytes` each `stride` apart, and its
// last byte is addressable: (height - 1) * stride + rowBytes fits a
// ptrdiff_t, as the size of any object does.
bool BufferFits(std::size_t rowBytes, std::size_t stride, std::int32_t height) {
  constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  if (stride < rowBytes || rowBytes > kLargest) return false;
  const auto gaps = static_cast<std::size_t>(height) - 1;
  return gaps == 0 || stride <= (kLargest - rowBytes) / gaps;
}

}  // namespace

bool ExportPixels(const BmpImage& image, PixelFormat format, std::uint8_t* destination,
                  std::size_t stride) {
  const std::size_t bytes = PixelFormatBytes(format);
  if (destination == nullptr || bytes == 0 ||
      !BufferFits(bytes * static_cast<std::size_t>(image.Width()), stride, image.Height())) {
    return false;
  }
  switch (format) {
    case PixelFormat::kGray8:
      ExportGray(image, destination, stride);
      break;
    case PixelFormat::kRgb8:
    case PixelFormat::kBgr8:
      Export24(image, destination, stride, format == PixelFormat::kRgb8);
      break;
    case PixelFormat::kRgba8:
    case PixelFormat::kBgra8:
      // Only a 32-bit image's fourth byte is an alpha.
      ExportTurned(image, destination, stride, format == PixelFormat::kRgba8,
                   image.ColorDepth() != 32);
      break;
  }
  return true;
}

bool ImportPixels(BmpImage& image, std::int32_t width, std::int32_t height, PixelFormat format,
                  const std::uint8_t* source, std::size_t stride) {
  const std::size_t bytes = PixelFormatBytes(format);
  if (source == nullptr || bytes == 0 || width < 1 || height < 1 ||
      PixelCount(width, height) > kMaxPixelCount ||
      !BufferFits(bytes * static_cast<std::size_t>(width), stride, height)) {
    return false;
  }
  const std::int32_t depth = format == PixelFormat::kGray8 ? 8 : bytes == 4 ? 32 : 24;
  if (image.Width() == width && image.Height() == height) {
    // Nothing below can fail, so the pixels are written in place: a caller
    // that imports frame after frame keeps its storage.
    image.SetColorDepth(depth);
    ImportInto(image, format, source, stride);
    return true;
  }
  // Built aside and swapped in, so that a refusal leaves the image as it was.
  BmpImage made;
  if (!made.SetColorDepth(depth) || !ImageStorage::SetDimensionsUnfilled(made, width, height)) {
    return false;
  }
  ImportInto(made, format, source, stride);
  made.xPelsPerMeter = image.xPelsPerMeter;
  made.yPelsPerMeter = image.yPelsPerMeter;
  image.Swap(made);
  return true;
}

}  // namespace quarvel
