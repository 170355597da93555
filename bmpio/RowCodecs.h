// The row codecs of the reader and the writer, chosen once per file: a band
// of rows in the form the reader hands out into image rows, or image rows
// into a band of file rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <quarvel/BmpImage.h>

#include "bmpio/BandTransfer.h"
#include "bmpio/BitFields.h"
#include "bmpio/SixteenBit.h"

namespace quarvel {

// The form of the rows a reader hands out, fixed once per file.
enum class RowForm : std::uint8_t {
  kFileRows,         // the file's rows at 1, 4, 8, 24 or 32 bits
  kSixteenBitWords,  // 16-bit words, each channel's top five bits (the default reader)
  kBitFields,        // 16- or 32-bit words, channels scaled (every-variant reading)
  kIndexRows,        // one palette index a byte (what the RLE source makes)
};

struct RowFormat {
  RowForm form = RowForm::kFileRows;
  std::int32_t bits = 24;  // bits per pixel of a row
  SixteenBitMasks sixteenBit;
  ChannelMasks masks;
};

class RowDecoder {
 public:
  virtual ~RowDecoder() = default;
  // The band's rows into their image rows.
  virtual void DecodeRows(BmpImage& image, const RowBand& band) = 0;
};

class RowEncoder {
 public:
  virtual ~RowEncoder() = default;
  // Image rows firstY, firstY - 1, ... into `count` file rows of `band`;
  // only the data bytes are written, the pad bytes are left as they are.
  virtual void EncodeRows(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                          std::int32_t count, std::int32_t firstY) = 0;
};

// The decoder of a row form, or null when its memory cannot be had. The
// indexed decoders take the palette as the image holds it when they are
// made; an encoder's palette must not change while it is in use. Decoding
// stores every pixel whole, alpha 0 at 16 and 24 bits and for bit fields
// without an alpha mask.
std::unique_ptr<RowDecoder> MakeRowDecoder(const BmpImage& image, const RowFormat& format);
std::unique_ptr<RowEncoder> MakeRowEncoder(const BmpImage& image);

// The 16-bit codecs (bmpio/SixteenBit.cpp). A word table pays off only for
// many more pixels than its 65536 entries.
std::unique_ptr<RowDecoder> MakeSixteenBitDecoder(const SixteenBitMasks& masks, bool wordTable);
std::unique_ptr<RowDecoder> MakeBitFieldsDecoder(const ChannelMasks& masks, std::int32_t bits,
                                                 bool wordTable);
std::unique_ptr<RowEncoder> MakeSixteenBitEncoder();

// One file row of `length` bytes to or from image row y at `depth` (1, 4, 8,
// 24 or 32): the row codecs of BmpImage. False, nothing changed, when the
// row is too short or y is outside the image.
bool DecodeFileRow(BmpImage& image, std::int32_t depth, const std::uint8_t* row,
                   std::int32_t length, std::int32_t y);
bool EncodeFileRow(const BmpImage& image, std::int32_t depth, std::uint8_t* row,
                   std::int32_t length, std::int32_t y);

}  // namespace quarvel
