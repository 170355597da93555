// The checker stream's row painters, one per depth: a file row as it
// arrived becomes, in place, the row the writer would write for the loaded
// and painted image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <quarvel/BmpImage.h>

#include "bmpio/SixteenBit.h"
#include "bmpio/WriterLayout.h"
#include "image/CheckedMath.h"

namespace quarvel {

// One row's work at one depth, chosen once per file. Rows are worked on in
// place, whole or in the reader's pieces; the bits past the last pixel and
// the pad bytes end up zero.
class RowPainter {
 public:
  RowPainter(std::int32_t fileDepth, std::int32_t imageWidth, std::size_t paddedRowSize)
      : depth(fileDepth),
        width(imageWidth),
        rowSize(paddedRowSize),
        dataBytes(static_cast<std::size_t>(RowDataBytes(fileDepth, imageWidth))) {}
  virtual ~RowPainter() = default;

  // Columns firstX .. firstX + columns - 1 of a file row, for an image row
  // of row set `rowSet`; `bytes` starts at the byte of column firstX. At 1,
  // 4 and 8 bits firstX is 0 or a multiple of kPieceColumnsStep; at 16 bits
  // any column. A piece that ends the row runs to the row's end.
  virtual void PaintPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns,
                          std::uint8_t rowSet) = 0;
  // The same columns, every one `fill` (the reader's rule for what never
  // arrived), painted where the pattern says.
  virtual void FillPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns, Pixel fill,
                         std::uint8_t rowSet) = 0;

  void PaintRow(std::uint8_t* row, std::uint8_t rowSet) { PaintPiece(row, 0, width, rowSet); }
  void MissingRow(std::uint8_t* row, Pixel fill, std::uint8_t rowSet) {
    FillPiece(row, 0, width, fill, rowSet);
  }

 protected:
  // Bytes from column firstX (on a whole byte) to column x.
  std::size_t BytesBetween(std::int32_t firstX, std::int32_t x) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(x - firstX) * depth / 8);
  }
  // The writer's tail, when the piece ends the row.
  void ClearTail(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns) const {
    if (firstX + columns == width) {
      ClearRowTail(bytes, depth, columns, rowSize - BytesBetween(0, firstX));
    }
  }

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
