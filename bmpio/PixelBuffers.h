// Pixel buffers: an image handed to or taken from another library's memory,
// rows one after the other, top row first, each pixel a run of bytes in one
// of the orders below. `stride` is the distance in bytes from the start of
// one row to the start of the next; it may exceed a row's bytes (padded or
// aligned rows, a window into a larger buffer).
#pragma once

#include <cstddef>
#include <cstdint>

#include <quarvel/BmpImage.h>

namespace quarvel {

// Byte order of one pixel in a buffer: one grey byte, or red/blue/green
// (and alpha) bytes in the order the name spells.
enum class PixelFormat { kGray8, kRgb8, kBgr8, kRgba8, kBgra8 };

// Bytes of one pixel in `format` (1, 3 or 4), 0 for a value outside the enum.
constexpr std::size_t PixelFormatBytes(PixelFormat format) {
  switch (format) {
    case PixelFormat::kGray8:
      return 1;
    case PixelFormat::kRgb8:
    case PixelFormat::kBgr8:
      return 3;
    case PixelFormat::kRgba8:
    case PixelFormat::kBgra8:
      return 4;
  }
  return 0;
}

// Writes the image's height rows of width pixels into `destination`, row y
// at destination + y * stride, and nothing else: bytes between the end of a
// row and the next row's start stay as they were. Grey is
// (19595 R + 38470 G + 7471 B + 32768) >> 16; the alpha byte is the pixel's
// alpha in a 32-bit image and 255 at every other depth (their fourth byte
// is not an alpha). False, with nothing written, for a null destination, a
// stride shorter than a row or an unknown format.
bool ExportPixels(const BmpImage& image, PixelFormat format, std::uint8_t* destination,
                  std::size_t stride);

// Makes `image` a width x height image from `source`, laid out as above: at
// 32 bits from a format with alpha (which the pixels keep), at 8 bits with
// the grey palette from kGray8, at 24 bits otherwise (alpha 0, as a loaded
// 24-bit file has it). The resolution is kept, and so is the pixel storage
// when the size is the image's own, so `source` must not lie inside it. False, with the image as it
// was, for a null source, a side below 1, more than kMaxPixelCount pixels, a
// stride shorter than a row, an unknown format or storage that cannot be
// obtained.
bool ImportPixels(BmpImage& image, std::int32_t width, std::int32_t height, PixelFormat format,
                  const std::uint8_t* source, std::size_t stride);

}  // namespace quarvel
