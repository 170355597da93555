// ExportPixels and ImportPixels: the buffer's rows walked in tiles by the
// walk the reader and writer move file rows with (bmpio/BandTransfer.h),
// each tile turned by the kernels between the column store and the rows.
// The formats differ only in the routine that converts one run of a tile
// row.
#include "bmpio/PixelBuffers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bmpio/BandTransfer.h"
#include "bmpio/PixelKernels.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

// Grey as Pillow's "L" conversion computes it (ITU-R 601-2 luma, 16-bit
// fixed point, rounded).
std::uint8_t Gray(const Pixel& pixel) {
  return static_cast<std::uint8_t>(
      (19595u * pixel.red + 38470u * pixel.green + 7471u * pixel.blue + 32768u) >> 16);
}

// The bytes of `count` 24-bit pixels from a tile row, as the 24-bit row
// encoder writes them: those the kernel leaves as four bytes, the next
// overwriting the fourth; the last as three, since the byte after it belongs
// to the caller. kRedFirst: red, green, blue order.
template <bool kRedFirst>
void Narrow24(const Pixel* pixels, std::int32_t count, std::uint8_t* target) {
  const PixelKernels& kernels = Kernels();
  const std::size_t bytes = 3 * static_cast<std::size_t>(count);
  std::int32_t k = kRedFirst ? kernels.narrowRgb24(pixels, count, bytes, target)
                             : kernels.narrow24(pixels, count, bytes, target);
  for (target += 3 * static_cast<std::size_t>(k); k < count; ++k, target += 3) {
    const Pixel& pixel = pixels[k];
    const std::uint8_t ordered[4] = {kRedFirst ? pixel.red : pixel.blue, pixel.green,
                                     kRedFirst ? pixel.blue : pixel.red, 0};
    std::memcpy(target, ordered, k + 1 < count ? 4 : 3);
  }
}

// One run of `count` tile pixels into buffer bytes, in a format of fewer
// than four bytes (those of four are turned straight into the rows).
template <PixelFormat kFormat>
void StoreRun(const Pixel* pixels, std::int32_t count, std::uint8_t* target) {
  if constexpr (kFormat == PixelFormat::kGray8) {
    for (std::int32_t k = Kernels().narrowGray(pixels, count, target); k < count; ++k) {
      target[k] = Gray(pixels[k]);
    }
  } else {
    Narrow24<kFormat == PixelFormat::kRgb8>(pixels, count, target);
  }
}

// As Narrow24 the other way: each pixel the kernel leaves is read as four
// bytes; the last as three, since the run may end the caller's buffer.
template <bool kRedFirst>
void Widen24(const std::uint8_t* source, std::int32_t count, Pixel* pixels) {
  const PixelKernels& kernels = Kernels();
  const std::size_t bytes = 3 * static_cast<std::size_t>(count);
  std::int32_t k = kRedFirst ? kernels.widenRgb24(source, bytes, count, pixels)
                             : kernels.widen24(source, bytes, count, pixels);
  for (source += 3 * static_cast<std::size_t>(k); k < count; ++k, source += 3) {
    std::uint8_t in[4] = {};
    std::memcpy(in, source, k + 1 < count ? 4 : 3);
    pixels[k] = kRedFirst ? Pixel{in[2], in[1], in[0], 0} : Pixel{in[0], in[1], in[2], 0};
  }
}

// One run of `count` buffer pixels into tile pixels, in a format of fewer
// than four bytes; alpha 0, as a loaded 24- or 8-bit file has it.
template <PixelFormat kFormat>
void LoadRun(const std::uint8_t* source, std::int32_t count, Pixel* pixels) {
  if constexpr (kFormat == PixelFormat::kGray8) {
    for (std::int32_t k = Kernels().widenGray(source, count, pixels); k < count; ++k) {
      pixels[k] = Pixel{source[k], source[k], source[k], 0};
    }
  } else {
    Widen24<kFormat == PixelFormat::kRgb8>(source, count, pixels);
  }
}

// Row y of the buffer starts y * stride bytes in.
RowsAt BufferRows(const std::uint8_t* buffer, std::size_t stride, std::int32_t height) {
  // Only read through when importing: the walk's rows are writable for the
  // writer's sake.
  return RowsAt{const_cast<std::uint8_t*>(buffer), static_cast<std::ptrdiff_t>(stride), 0, height};
}

// Formats of 1 and 3 bytes: through a tile, converted one run at a time.
template <PixelFormat kFormat>
void ExportRows(const BmpImage& image, std::uint8_t* destination, std::size_t stride) {
  constexpr std::size_t kBytes = PixelFormatBytes(kFormat);
  StoreTiles(image, BufferRows(destination, stride, image.Height()),
             [](std::uint8_t* row, std::int32_t x0, const Pixel* pixels, std::int32_t columns) {
               StoreRun<kFormat>(pixels, columns, row + kBytes * static_cast<std::size_t>(x0));
             });
}

template <PixelFormat kFormat>
void ImportRows(BmpImage& image, const std::uint8_t* source, std::size_t stride) {
  constexpr std::size_t kBytes = PixelFormatBytes(kFormat);
  LoadTiles(image, BufferRows(source, stride, image.Height()),
            [](const std::uint8_t* row, std::int32_t x0, std::int32_t columns, Pixel* pixels) {
              LoadRun<kFormat>(row + kBytes * static_cast<std::size_t>(x0), columns, pixels);
            });
}

// Formats of 4 bytes: a pixel's bytes are the image's own (bgra8) or have red
// and blue swapped (rgba8), so the slices are turned straight into the
// buffer's rows and back, with no tile between. With no tile to fit, pieces
// are taller than a band: the walk's cost per column piece is shared by more
// pixels, and the 64 x 64 pixels of a piece still fit the first-level cache
// twice over (slices and rows).
constexpr std::int32_t kTurnedRows = 64;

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
      ImportRows<PixelFormat::kGray8>(image, source, stride);
      break;
    case PixelFormat::kRgb8:
      ImportRows<PixelFormat::kRgb8>(image, source, stride);
      break;
    case PixelFormat::kBgr8:
      ImportRows<PixelFormat::kBgr8>(image, source, stride);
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
      ExportRows<PixelFormat::kGray8>(image, destination, stride);
      break;
    case PixelFormat::kRgb8:
      ExportRows<PixelFormat::kRgb8>(image, destination, stride);
      break;
    case PixelFormat::kBgr8:
      ExportRows<PixelFormat::kBgr8>(image, destination, stride);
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
