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
// times. Its end-of-file rule: once a word has arrived, every pixel the file
// does not reach repeats the last complete word; before that they are white.
class SixteenBitDecoder final : public RowDecoder {
 public:
  SixteenBitDecoder(const SixteenBitMasks& fileMasks, std::unique_ptr<Pixel[]> wordTable)
      : decoder(fileMasks), table(std::move(wordTable)) {
    if (table) {
      for (std::uint32_t word = 0; word < kWordCount; ++word) {
        table[word] = Decode(static_cast<std::uint16_t>(word));
      }
    }
  }

  // Alpha 0: a decoded pixel is stored whole.
  Pixel Decode(std::uint16_t word) const { return decoder.Decode(word); }

  void DecodeRows(BmpImage& image, const std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) override {
    const Pixel* words = table.get();
    const auto loadRow = [this, words](const std::uint8_t* row, std::int32_t x0,
                                       std::int32_t columns, Pixel* pixels) {
      for (std::int32_t x = x0; x < x0 + columns; ++x) {
        const std::uint16_t word = SixteenBitWordAt(row, x);
        *pixels++ = words != nullptr ? words[word] : Decode(word);
      }
    };
    DecodeTiles(image, band, rowSize, count, firstY, loadRow);
    lastWord =
        SixteenBitWordAt(band + static_cast<std::size_t>(count - 1) * rowSize, image.Width() - 1);
    haveWord = true;
  }

  void FinishCutShort(BmpImage& image, const std::uint8_t* row, std::size_t bytes,
                      std::int32_t y) override {
    // The whole words of the cut row count.
    const std::int32_t width = image.Width();
    const auto words =
        static_cast<std::int32_t>(std::min(bytes, 2 * static_cast<std::size_t>(width)) / 2);
    for (std::int32_t x = 0; x < words; ++x) {
      image.Column(x)[y] = Decode(SixteenBitWordAt(row, x));
    }
    if (words > 0) {
      lastWord = SixteenBitWordAt(row, words - 1);
      haveWord = true;
    }
    const Pixel rest = haveWord ? Decode(lastWord) : kWhite;
    for (std::int32_t x = 0; x < width; ++x) {
      Pixel* column = image.Column(x);
      std::fill(column, column + y, rest);
      if (x >= words) column[y] = rest;
    }
  }

 private:
  SixteenBitWordDecoder decoder;
  std::unique_ptr<Pixel[]> table;
  bool haveWord = false;
  std::uint16_t lastWord = 0;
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
