// Size and conversion arithmetic shared by the image, file and transform code.
// Everything here is defined for every input: no signed overflow, no
// out-of-range float-to-integer conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace quarvel {

// Truncation toward zero, saturated at the ends of the signed 32-bit range
// (a double outside it would make the plain conversion undefined).
inline std::int32_t SaturatingTruncate(double value) {
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// Bytes of one stored row: 4 x ceiling(depth x width / 32). 64-bit, so any
// 32-bit width and depth give the exact value.
inline std::int64_t PaddedRowSize(std::int32_t depth, std::int32_t width) {
  const std::int64_t bits = static_cast<std::int64_t>(depth) * width;
  return ((bits + 31) / 32) * 4;
}

// Bytes that hold the pixels of one row, before the row's padding to 4.
inline std::int64_t RowDataBytes(std::int32_t depth, std::int32_t width) {
  return (static_cast<std::int64_t>(depth) * width + 7) / 8;
}

// Bytes of `height` stored rows of `rowSize` bytes; exact for any row size
// that passed RowBitsFit and any 32-bit height.
inline std::int64_t RowsBytes(std::size_t rowSize, std::int32_t height) {
  return static_cast<std::int64_t>(rowSize) * height;
}

// Pixels of a width x height image. 64-bit, so any two 32-bit sides give the
// exact count; callers compare it with the pixel bound before allocating.
inline std::int64_t PixelCount(std::int32_t width, std::int32_t height) {
  return static_cast<std::int64_t>(width) * height;
}

// Bytes of the pixel block of an image whose sides have passed the pixel
// bound (so the product cannot overflow).
inline std::size_t PixelBlockBytes(std::int32_t width, std::int32_t height,
                                   std::size_t bytesPerPixel) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel;
}

// Bytes of a band of `rows` rows of `rowSize` bytes; a band is at most a
// few hundred KiB, or one row, which the row-size check keeps under 2^31.
inline std::size_t BandBytes(std::size_t rowSize, std::int32_t rows) {
  return rowSize * static_cast<std::size_t>(rows);
}

// True when a value fits a signed 32-bit integer.
inline bool FitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// True when depth x width, the bits of one row, fits a signed 32-bit integer,
// as the row arithmetic of stored files has always needed.
inline bool RowBitsFit(std::int32_t depth, std::int32_t width) {
  return FitsInt32(static_cast<std::int64_t>(depth) * width);
}

}  // namespace quarvel
