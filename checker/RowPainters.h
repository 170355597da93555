// The checker stream's row painters, one per depth: a file row as it
// arrived becomes, in place, the row the writer would write for the loaded
// and painted image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bmpio/SixteenBit.h"
#include "bmpio/WriterLayout.h"
#include "image/BmpImage.h"
#include "image/CheckedMath.h"

namespace quarvel {

// One row's work at one depth, chosen once per file. Rows are worked on in
// place; the bits past the last pixel and the pad bytes end up zero.
class RowPainter {
 public:
  RowPainter(std::int32_t fileDepth, std::int32_t imageWidth, std::size_t paddedRowSize)
      : depth(fileDepth),
        width(imageWidth),
        rowSize(paddedRowSize),
        dataBytes(static_cast<std::size_t>(RowDataBytes(fileDepth, imageWidth))) {}
  virtual ~RowPainter() = default;

  // A whole row of the file, for an image row of row set `rowSet`.
  virtual void PaintRow(std::uint8_t* row, std::uint8_t rowSet) = 0;
  // The row the input ended in: its first `kept` pixels stand, the rest are
  // `fill` (the reader's rule for what never arrived; the default reader
  // keeps pixels of a cut row only at 16 bits).
  virtual void CutRow(std::uint8_t* row, std::int32_t kept, Pixel fill, std::uint8_t rowSet) {
    (void)kept;
    MissingRow(row, fill, rowSet);
  }
  // A row the input never reached: every pixel `fill`, painted where the
  // pattern says.
  virtual void MissingRow(std::uint8_t* row, Pixel fill, std::uint8_t rowSet) = 0;

 protected:
  void ClearTail(std::uint8_t* row) const { ClearRowTail(row, depth, width, rowSize); }

  const std::int32_t depth;
  const std::int32_t width;
  const std::size_t rowSize;
  const std::size_t dataBytes;
};

// The painter of a file of `depth` bits: its palette (2^depth entries, at 1,
// 4 and 8 bits) or 16-bit masks as the reader found them. Null when its
// memory cannot be had.
std::unique_ptr<RowPainter> MakeRowPainter(std::int32_t depth, std::int32_t width,
                                           std::size_t rowSize, const Pixel* palette,
                                           const SixteenBitMasks& masks);

}  // namespace quarvel
