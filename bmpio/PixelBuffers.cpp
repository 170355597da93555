// ExportPixels and ImportPixels: the buffer's rows walked in tiles by the
// walk the reader and writer move file rows with (bmpio/BandTransfer.h),
// each tile turned by the kernels straight between the column slices and
// the buffer's rows, converting each pixel on the way.
#include <quarvel/PixelBuffers.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "bmpio/BandTransfer.h"
#include "bmpio/PixelKernels.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

// The slices are turned straight into the buffer's rows and back, each
// pixel converted on the way, with no tile between. With no tile to fit,
// pieces are taller than a band: the walk's cost per column piece is shared
// by more pixels, and the 64 x 64 pixels of a piece still fit the
// first-level cache twice over (slices and rows).
constexpr std::int32_t kTurnedRows = 64;

void ExportGray(const BmpImage& image, std::uint8_t* destination, std::size_t stride) {
  const PixelKernels& kernels = Kernels();
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          const Pixel* const* slices) {
        kernels.slicesToGrayRows(slices, destination + static_cast<std::size_t>(top) * stride + x0,
                                 stride, rows, columns);
      },
      kTurnedRows);
}

void ImportGray(BmpImage& image, const std::uint8_t* source, std::size_t stride) {
  const PixelKernels& kernels = Kernels();
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          Pixel* const* slices) {
        kernels.grayRowsToSlices(source + static_cast<std::size_t>(top) * stride + x0, stride,
                                 slices, rows, columns);
      },
      kTurnedRows);
  kernels.finishStores();
}

// rgb8 (red first) and bgr8. A tile's rows may be overwritten up to the end
// of the buffer row's pixels: the tiles to the right come later.
void Export24(const BmpImage& image, std::uint8_t* destination, std::size_t stride, bool redFirst) {
  const PixelKernels& kernels = Kernels();
  const std::int32_t width = image.Width();
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          const Pixel* const* slices) {
        std::uint8_t* row = destination + static_cast<std::size_t>(top) * stride;
        kernels.slicesToRows24(slices, row + 3 * static_cast<std::size_t>(x0), stride,
                               3 * static_cast<std::size_t>(width - x0), rows, columns, redFirst);
      },
      kTurnedRows);
}

void Import24(BmpImage& image, const std::uint8_t* source, std::size_t stride, bool redFirst) {
  const PixelKernels& kernels = Kernels();
  const std::int32_t width = image.Width();
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          Pixel* const* slices) {
        const std::uint8_t* row = source + static_cast<std::size_t>(top) * stride;
        kernels.rowsToSlices24(row + 3 * static_cast<std::size_t>(x0), stride,
                               3 * static_cast<std::size_t>(width - x0), slices, rows, columns,
                               redFirst);
      },
      kTurnedRows);
  kernels.finishStores();
}

// bgra8 and rgba8 (red and blue swapped).
void ExportTurned(const BmpImage& image, std::uint8_t* destination, std::size_t stride, bool swap,
                  bool opaque) {
  const PixelKernels& kernels = Kernels();
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          const Pixel* const* slices) {
        std::uint8_t* row = destination + static_cast<std::size_t>(top) * stride;
        kernels.slicesToRows(slices, reinterpret_cast<Pixel*>(row) + x0, stride, rows, columns,
                             swap, opaque);
      },
      kTurnedRows);
}

void ImportTurned(BmpImage& image, const std::uint8_t* source, std::size_t stride, bool swap) {
  const PixelKernels& kernels = Kernels();
  WalkTiles(
      image, 0, image.Height(),
      [&](std::int32_t top, std::int32_t rows, std::int32_t x0, std::int32_t columns,
          Pixel* const* slices) {
        const std::uint8_t* row = source + static_cast<std::size_t>(top) * stride;
        kernels.rowsToSlices(reinterpret_cast<const Pixel*>(row) + x0, stride, slices, rows,
                             columns, swap);
      },
      kTurnedRows);
  kernels.finishStores();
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
  if (!made.SetColorDepth(depth) || !made.SetDimensionsUnfilled(width, height)) {
    return false;
  }
  ImportInto(made, format, source, stride);
  made.xPelsPerMeter = image.xPelsPerMeter;
  made.yPelsPerMeter = image.yPelsPerMeter;
  image.Swap(made);
  return true;
}

}  // namespace quarvel
