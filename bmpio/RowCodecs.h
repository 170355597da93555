// The row codecs of the reader and the writer, one per depth, chosen once
// per file: a band of file rows into image rows, or image rows into a band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/BmpImage.h"

namespace quarvel {

struct SixteenBitMasks;

class RowDecoder {
 public:
  virtual ~RowDecoder() = default;
  // `count` whole file rows, `rowSize` bytes apart in `band` (the file's
  // bottom-up order), into image rows firstY, firstY - 1, ...
  virtual void DecodeRows(BmpImage& image, const std::uint8_t* band, std::size_t rowSize,
                          std::int32_t count, std::int32_t firstY) = 0;
  // The input ended `bytes` bytes into the file row of image row `y`; rows
  // 0 .. y hold nothing yet. Unless the depth says otherwise they are white.
  virtual void FinishCutShort(BmpImage& image, const std::uint8_t* row, std::size_t bytes,
                              std::int32_t y);
};

class RowEncoder {
 public:
  virtual ~RowEncoder() = default;
  // Image rows firstY, firstY - 1, ... into `count` file rows of `band`;
  // only the data bytes are written, the pad bytes are left as they are.
  virtual void EncodeRows(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                          std::int32_t count, std::int32_t firstY) = 0;
};

// The codecs for the image's depth, or null when their memory cannot be
// had. A decoder takes the palette as the image holds it when it is made;
// an encoder's palette must not change while it is in use. Decoding stores
// every pixel whole, alpha 0 at 16 and 24 bits.
std::unique_ptr<RowDecoder> MakeRowDecoder(const BmpImage& image, const SixteenBitMasks& masks);
std::unique_ptr<RowEncoder> MakeRowEncoder(const BmpImage& image);

// The 16-bit codecs (bmpio/SixteenBit.cpp). A word table pays off only for
// many more pixels than its 65536 entries.
std::unique_ptr<RowDecoder> MakeSixteenBitDecoder(const SixteenBitMasks& masks, bool wordTable);
std::unique_ptr<RowEncoder> MakeSixteenBitEncoder();

// Sets rows 0 .. rows - 1 white: the rows a short file never reaches.
void FillRowsWhite(BmpImage& image, std::int32_t rows);

}  // namespace quarvel
