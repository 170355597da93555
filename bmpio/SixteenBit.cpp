#include "bmpio/SixteenBit.h"

#include <algorithm>
#include <memory>
#include <new>

#include "bmpio/BandTransfer.h"
#include "bmpio/RowCodecs.h"

namespace quarvel {
namespace {

// The writer's word. Kept internal so that the row loop inlines it: a
// library built position-independent cannot inline its exported functions.
std::uint16_t FiveSixFive(Pixel pixel) {
  return static_cast<std::uint16_t>(((pixel.red >> 3) << 11) | ((pixel.green >> 2) << 5) |
                                    (pixel.blue >> 3));
}

constexpr std::uint32_t kWordCount = 1u << 16;

// Per-file decoding state: each mask and shift computed once; with the word
// table, every word's pixel looked up instead of masked and shifted three
// times. What the file does not reach is the reader's business.
class SixteenBitDecoder final : public RowDecoder {
 public:
  SixteenBitDecoder(const SixteenBitMasks& fileMasks, std::unique_ptr<Pixel[]> wordTable)
      : decoder(fileMasks), table(std::move(wordTable)) {
    if (table) {
      for (std::uint32_t word = 0; word < kWordCount; ++word) {
        table[word] = decoder.Decode(static_cast<std::uint16_t>(word));
      }
    }
  }

  void DecodeRows(BmpImage& image, const RowBand& band) override {
    const Pixel* words = table.get();
    const SixteenBitWordDecoder& plain = decoder;
    DecodeTiles(image, band,
                [&plain, words](const std::uint8_t* row, std::int32_t x0, std::int32_t columns,
                                Pixel* pixels) {
                  for (std::int32_t x = x0; x < x0 + columns; ++x) {
                    const std::uint16_t word = SixteenBitWordAt(row, x);
                    *pixels++ = words != nullptr ? words[word] : plain.Decode(word);
                  }
                });
  }

 private:
  SixteenBitWordDecoder decoder;
  std::unique_ptr<Pixel[]> table;
};

class SixteenBitEncoder final : public RowEncoder {
 public:
  void EncodeRows(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) override {
    const auto storeRow = [](std::uint8_t* row, std::int32_t x0, const Pixel* pixels,
                             std::int32_t columns) {
      for (std::int32_t k = 0; k < columns; ++k) {
        StoreSixteenBitWord(row, x0 + k, FiveSixFive(pixels[k]));
      }
    };
    EncodeTiles(image, band, rowSize, count, firstY, storeRow);
  }
};

}  // namespace

int MaskShift(std::uint16_t mask) {
  int shift = 0;
  while (mask > 31) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

SixteenBitMasks ReadMaskBlock(ByteSource& source, std::int32_t& masksRead) {
  SixteenBitMasks masks;
  masksRead = 0;
  // Each mask's low word counts; its high word is passed over. A piece the
  // input ends inside is not taken.
  for (std::uint16_t* mask : {&masks.red, &masks.green, &masks.blue}) {
    std::uint8_t bytes[2];
    if (!source.AtEnd() && source.Read(bytes, 2) == 2) {
      *mask = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
      ++masksRead;
    }
    if (!source.AtEnd()) source.Read(bytes, 2);
  }
  return masks;
}

void StoreWriterMaskBlock(std::uint8_t* out) {
  for (const std::uint16_t mask : {kWriterMasks.red, kWriterMasks.green, kWriterMasks.blue}) {
    *out++ = static_cast<std::uint8_t>(mask & 0xFF);
    *out++ = static_cast<std::uint8_t>(mask >> 8);
    *out++ = 0;
    *out++ = 0;
  }
}

std::uint16_t EncodeSixteenBitWord(Pixel pixel) {
  return FiveSixFive(pixel);
}

std::unique_ptr<RowDecoder> MakeSixteenBitDecoder(const SixteenBitMasks& masks, bool wordTable) {
  // Without memory for the table the words are decoded one by one.
  std::unique_ptr<Pixel[]> table(wordTable ? new (std::nothrow) Pixel[kWordCount] : nullptr);
  return std::unique_ptr<RowDecoder>(new (std::nothrow) SixteenBitDecoder(masks, std::move(table)));
}

std::unique_ptr<RowEncoder> MakeSixteenBitEncoder() {
  return std::unique_ptr<RowEncoder>(new (std::nothrow) SixteenBitEncoder);
}

}  // namespace quarvel
