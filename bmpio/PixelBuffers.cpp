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

constexpr std::uint8_t kOpaque = 255;

// Grey as Pillow's "L" conversion computes it (ITU-R 601-2 luma, 16-bit
// fixed point, rounded).
std::uint8_t Gray(const Pixel& pixel) {
  return static_cast<std::uint8_t>(
      (19595u * pixel.red + 38470u * pixel.green + 7471u * pixel.blue + 32768u) >> 16);
}

// One run of `count` tile pixels into buffer bytes. kKeepAlpha: the
// image's pixels carry an alpha (32 bits); otherwise the alpha byte is
// opaque.
template <PixelFormat kFormat, bool kKeepAlpha>
void StoreRun(const Pixel* pixels, std::int32_t count, std::uint8_t* target) {
  if constexpr (kFormat == PixelFormat::kBgra8 && kKeepAlpha) {
    std::memcpy(target, pixels, sizeof(Pixel) * static_cast<std::size_t>(count));
  } else if constexpr (kFormat == PixelFormat::kBgr8) {
    // As the 24-bit row encoder: pixels the kernel leaves are written as four
    // bytes, the next overwriting the fourth; the last one as three, since
    // the byte after it belongs to the caller.
    std::int32_t k = Kernels().narrow24(pixels, count, 3 * static_cast<std::size_t>(count), target);
    for (target += 3 * static_cast<std::size_t>(k); k + 1 < count; ++k, target += 3) {
      std::memcpy(target, pixels + k, sizeof(Pixel));
    }
    std::memcpy(target, pixels + count - 1, 3);
  } else {
    for (std::int32_t k = 0; k < count; ++k) {
      const Pixel& pixel = pixels[k];
      const std::uint8_t alpha = kKeepAlpha ? pixel.alpha : kOpaque;
      if constexpr (kFormat == PixelFormat::kGray8) {
        target[k] = Gray(pixel);
      } else if constexpr (kFormat == PixelFormat::kRgb8) {
        std::uint8_t* out = target + 3 * static_cast<std::size_t>(k);
        out[0] = pixel.red;
        out[1] = pixel.green;
        out[2] = pixel.blue;
      } else if constexpr (kFormat == PixelFormat::kRgba8) {
        std::uint8_t* out = target + 4 * static_cast<std::size_t>(k);
        out[0] = pixel.red;
        out[1] = pixel.green;
        out[2] = pixel.blue;
        out[3] = alpha;
      } else {
        std::uint8_t* out = target + 4 * static_cast<std::size_t>(k);
        out[0] = pixel.blue;
        out[1] = pixel.green;
        out[2] = pixel.red;
        out[3] = alpha;
      }
    }
  }
}

// One run of `count` buffer pixels into tile pixels; formats without alpha
// give alpha 0, as a loaded 24- or 8-bit file does.
template <PixelFormat kFormat>
void LoadRun(const std::uint8_t* source, std::int32_t count, Pixel* pixels) {
  if constexpr (kFormat == PixelFormat::kBgra8) {
    std::memcpy(pixels, source, sizeof(Pixel) * static_cast<std::size_t>(count));
  } else if constexpr (kFormat == PixelFormat::kBgr8) {
    // As the 24-bit row decoder: each pixel the kernel leaves is read as four
    // bytes and its fourth cleared; the last as three, since the run may end
    // the caller's buffer.
    std::int32_t k = Kernels().widen24(source, 3 * static_cast<std::size_t>(count), count, pixels);
    for (source += 3 * static_cast<std::size_t>(k); k + 1 < count; ++k, source += 3) {
      std::memcpy(pixels + k, source, sizeof(Pixel));
      pixels[k].alpha = 0;
    }
    pixels[count - 1] = Pixel{source[0], source[1], source[2], 0};
  } else {
    for (std::int32_t k = 0; k < count; ++k) {
      if constexpr (kFormat == PixelFormat::kGray8) {
        pixels[k] = Pixel{source[k], source[k], source[k], 0};
      } else if constexpr (kFormat == PixelFormat::kRgb8) {
        const std::uint8_t* in = source + 3 * static_cast<std::size_t>(k);
        pixels[k] = Pixel{in[2], in[1], in[0], 0};
      } else {
        const std::uint8_t* in = source + 4 * static_cast<std::size_t>(k);
        pixels[k] = Pixel{in[2], in[1], in[0], in[3]};
      }
    }
  }
}

// Row y of the buffer starts y * stride bytes in.
template <PixelFormat kFormat, bool kKeepAlpha>
void ExportRows(const BmpImage& image, std::uint8_t* destination, std::size_t stride) {
  constexpr std::size_t kBytes = PixelFormatBytes(kFormat);
  StoreTiles(image, RowsAt{destination, static_cast<std::ptrdiff_t>(stride), 0, image.Height()},
             [](std::uint8_t* row, std::int32_t x0, const Pixel* pixels, std::int32_t columns) {
               StoreRun<kFormat, kKeepAlpha>(pixels, columns,
                                             row + kBytes * static_cast<std::size_t>(x0));
             });
}

template <PixelFormat kFormat>
void ImportRows(BmpImage& image, const std::uint8_t* source, std::size_t stride) {
  constexpr std::size_t kBytes = PixelFormatBytes(kFormat);
  // Only read through: the walk's rows are writable for the writer's sake.
  LoadTiles(image,
            RowsAt{const_cast<std::uint8_t*>(source), static_cast<std::ptrdiff_t>(stride), 0,
                   image.Height()},
            [](const std::uint8_t* row, std::int32_t x0, std::int32_t columns, Pixel* pixels) {
              LoadRun<kFormat>(row + kBytes * static_cast<std::size_t>(x0), columns, pixels);
            });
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
      ImportRows<PixelFormat::kRgba8>(image, source, stride);
      break;
    case PixelFormat::kBgra8:
      ImportRows<PixelFormat::kBgra8>(image, source, stride);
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
  // Only a 32-bit image's fourth byte is an alpha.
  const bool keepAlpha = image.ColorDepth() == 32;
  switch (format) {
    case PixelFormat::kGray8:
      ExportRows<PixelFormat::kGray8, false>(image, destination, stride);
      break;
    case PixelFormat::kRgb8:
      ExportRows<PixelFormat::kRgb8, false>(image, destination, stride);
      break;
    case PixelFormat::kBgr8:
      ExportRows<PixelFormat::kBgr8, false>(image, destination, stride);
      break;
    case PixelFormat::kRgba8:
      keepAlpha ? ExportRows<PixelFormat::kRgba8, true>(image, destination, stride)
                : ExportRows<PixelFormat::kRgba8, false>(image, destination, stride);
      break;
    case PixelFormat::kBgra8:
      keepAlpha ? ExportRows<PixelFormat::kBgra8, true>(image, destination, stride)
                : ExportRows<PixelFormat::kBgra8, false>(image, destination, stride);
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
