// RLE8 and RLE4 rows, decoded into one palette index a byte, bottom-up, a
// band at a time. Every-variant reading only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bmpio/ByteStream.h"

namespace quarvel {

// Encoded runs, absolute runs (with their padding to a whole word), end of
// line, delta and end of bitmap. A pixel the file skips on purpose (delta,
// end of line, an early end of bitmap) is index 0. Runs and deltas that
// reach past the row or the image are cut at its edge: nothing is written
// outside the rows handed in.
class RleSource {
 public:
  RleSource(ByteSource& input, std::int32_t imageWidth, std::int32_t imageHeight, bool fourBit);
  RleSource(const RleSource&) = delete;
  RleSource& operator=(const RleSource&) = delete;

  // False when the input buffer cannot be had.
  bool Ready() const { return buffer != nullptr; }

  // Decodes up to `rows` rows into `band` (rows of `width` bytes, the
  // bottom row of the band first) and returns how many are whole. When the
  // input ends before its end of bitmap, fewer come back and CutShort() is
  // true: the next row of the band holds CutPixels() decoded pixels.
  std::int32_t NextRows(std::uint8_t* band, std::int32_t rows);
  bool CutShort() const { return cut; }
  std::int32_t CutPixels() const { return x; }

  // A row too wide for one buffer, a piece at a time, left to right: the
  // pixels of columns firstX .. firstX + columns - 1 of the next row into
  // `window`, which holds columns + kPieceSpill bytes (a run that crosses
  // the piece's end is decoded whole; its pixels past the end are moved to
  // the window's front for the next piece). False when the input ran out:
  // the window then holds CutPixels() - firstX decoded pixels.
  static constexpr std::int32_t kPieceSpill = 256;
  bool NextPiece(std::uint8_t* window, std::int32_t firstX, std::int32_t columns);

 private:
  bool Byte(std::uint8_t& value) {
    if (next == end && !Refill()) return false;
    value = *next++;
    return true;
  }
  bool Refill();
  // Decodes into `row` until the row ends; false when the input ran out.
  bool DecodeRow(std::uint8_t* row) { return DecodeRowInto(row, 0, width + 1); }
  // The same into `window`, which starts at column firstX, stopping early
  // once the row has reached column `limit` (rowEnded then stays false).
  bool DecodeRowInto(std::uint8_t* window, std::int32_t firstX, std::int32_t limit);

  ByteSource& source;
  const std::int32_t width;
  const std::int32_t height;
  const bool nibbles;
  std::unique_ptr<std::uint8_t[]> buffer;
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
  std::int32_t rowsDone = 0;     // rows finished, from the bottom
  std::int32_t x = 0;            // where the current row continues
  std::int32_t skippedRows = 0;  // whole rows a delta passed over, still to hand out
  bool finished = false;         // end of bitmap: every row left is index 0
  bool cut = false;
  bool rowEnded = false;       // the row being decoded in pieces ended early
  bool rowPassed = false;      // ... or is one the file passes over
  std::int32_t carried = 0;    // pixels decoded past the last piece's end
  std::int32_t carryFrom = 0;  // where in the window they are
};

}  // namespace quarvel
