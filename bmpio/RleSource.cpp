#include "bmpio/RleSource.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quarvel {
namespace {

constexpr std::size_t kInputBytes = std::size_t{64} << 10;

}  // namespace

RleSource::RleSource(ByteSource& input, std::int32_t imageWidth, std::int32_t imageHeight,
                     bool fourBit)
    : source(input),
      width(imageWidth),
      height(imageHeight),
      nibbles(fourBit),
      buffer(new (std::nothrow) std::uint8_t[kInputBytes]) {}

bool RleSource::Refill() {
  if (source.AtEnd()) return false;
  const std::size_t arrived = source.Read(buffer.get(), kInputBytes);
  next = buffer.get();
  end = next + arrived;
  return arrived > 0;
}

std::int32_t RleSource::NextRows(std::uint8_t* band, std::int32_t rows) {
  const auto rowBytes = static_cast<std::size_t>(width);
  rows = std::min(rows, height - rowsDone);
  std::memset(band, 0, rowBytes * static_cast<std::size_t>(std::max(rows, 0)));
  std::int32_t done = 0;
  while (done < rows && !cut) {
    if (finished || skippedRows > 0) {
      // Rows the file passes over are index 0, as the band already holds.
      const std::int32_t passed = finished ? rows - done : std::min(skippedRows, rows - done);
      if (!finished) skippedRows -= passed;
      done += passed;
      rowsDone += passed;
      continue;
    }
    if (!DecodeRow(band + static_cast<std::size_t>(done) * rowBytes)) {
      cut = true;
      break;
    }
    ++done;
    ++rowsDone;
  }
  return done;
}

bool RleSource::NextPiece(std::uint8_t* window, std::int32_t firstX, std::int32_t columns) {
  const bool lastPiece = firstX + columns >= width;
  if (firstX == 0) {
    rowPassed = finished || skippedRows > 0;
    rowEnded = false;
    carried = 0;
  } else if (carried > 0) {
    std::memmove(window, window + carryFrom, static_cast<std::size_t>(carried));
  }
  std::memset(window + carried, 0, static_cast<std::size_t>(columns + kPieceSpill - carried));
  carried = 0;
  if (!rowPassed && !rowEnded) {
    // The last piece decodes on to the row's end, which no run passes.
    const std::int32_t limit = lastPiece ? width + 1 : firstX + columns;
    rowEnded = true;
    if (!DecodeRowInto(window, firstX, limit)) {
      cut = true;
      return false;
    }
    if (!rowEnded) {
      // Runs write at most a spill past the end; a delta may have moved x
      // further without writing.
      carried = std::min(x - limit, kPieceSpill);
      carryFrom = columns;
    }
  }
  if (lastPiece) {
    if (rowPassed && !finished) --skippedRows;
    ++rowsDone;
  }
  return true;
}

bool RleSource::DecodeRowInto(std::uint8_t* window, std::int32_t firstX, std::int32_t limit) {
  // Column c of the row is window[c - firstX].
  for (;;) {
    if (x >= limit) {
      rowEnded = false;
      return true;
    }
    std::uint8_t count = 0;
    std::uint8_t value = 0;
    if (!Byte(count) || !Byte(value)) return false;
    if (count > 0) {
      // An encoded run: one index, or at 4 bits two that alternate.
      const std::int32_t n = std::min<std::int32_t>(count, width - x);
      if (!nibbles) {
        std::memset(window + (x - firstX), value, static_cast<std::size_t>(std::max(n, 0)));
      } else {
        const std::uint8_t pair[2] = {static_cast<std::uint8_t>(value >> 4),
                                      static_cast<std::uint8_t>(value & 0x0F)};
        for (std::int32_t k = 0; k < n; ++k) window[x - firstX + k] = pair[k & 1];
      }
      x += std::max(n, 0);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        return true;
      case 1:  // end of bitmap
        x = 0;
        finished = true;
        return true;
      case 2: {  // delta: right, then up
        std::uint8_t right = 0;
        std::uint8_t up = 0;
        if (!Byte(right) || !Byte(up)) return false;
        x = std::min(x + right, width);
        if (up > 0) {
          skippedRows = up - 1;
          return true;
        }
        break;
      }
      default: {  // an absolute run of `value` pixels, padded to a whole word
        const std::int32_t pixels = value;
        const std::int32_t bytes = nibbles ? (pixels + 1) / 2 : pixels;
        for (std::int32_t k = 0; k < bytes; ++k) {
          std::uint8_t byte = 0;
          if (!Byte(byte)) return false;
          if (!nibbles) {
            if (x < width) window[x++ - firstX] = byte;
          } else {
            if (x < width) window[x++ - firstX] = static_cast<std::uint8_t>(byte >> 4);
            if (2 * k + 1 < pixels && x < width) {
              window[x++ - firstX] = static_cast<std::uint8_t>(byte & 0x0F);
            }
          }
        }
        std::uint8_t pad = 0;
        if ((bytes & 1) != 0 && !Byte(pad)) return false;
        break;
      }
    }
  }
}

}  // namespace quarvel
