// 16-bit files: bit-field masks on reading (5-5-5 by default), 5-6-5 on
// writing. The row codecs themselves are made by MakeRowDecoder and
// MakeRowEncoder (bmpio/RowCodecs.h).
#pragma once

#include <cstdint>

#include <quarvel/BmpImage.h>

#include "bmpio/ByteStream.h"

namespace quarvel {

struct SixteenBitMasks {
  std::uint16_t red = 0x7C00;
  std::uint16_t green = 0x03E0;
  std::uint16_t blue = 0x001F;
};

// The masks the writer always uses, declared with compression 3.
constexpr SixteenBitMasks kWriterMasks{0xF800, 0x07E0, 0x001F};

// Below this many pixels the reader decodes each word instead of filling a
// table of all 65536.
constexpr std::int64_t kSixteenBitWordTableMinimumPixels = std::int64_t{1} << 20;

// Halvings that bring `mask` to 31 or less, so that the top bit of its field
// lands on bit 4: five-bit fields keep every bit, wider ones their top five.
int MaskShift(std::uint16_t mask);

// A word's pixel under a file's masks, each mask's shift worked out once:
// every channel is the top five bits of its field times 8, alpha 0.
class SixteenBitWordDecoder {
 public:
  explicit SixteenBitWordDecoder(const SixteenBitMasks& fileMasks)
      : masks(fileMasks),
        redShift(MaskShift(fileMasks.red)),
        greenShift(MaskShift(fileMasks.green)),
        blueShift(MaskShift(fileMasks.blue)) {}

  Pixel Decode(std::uint16_t word) const {
    return Pixel{static_cast<std::uint8_t>(((word & masks.blue) >> blueShift) * 8),
                 static_cast<std::uint8_t>(((word & masks.green) >> greenShift) * 8),
                 static_cast<std::uint8_t>(((word & masks.red) >> redShift) * 8), 0};
  }

 private:
  SixteenBitMasks masks;
  int redShift;
  int greenShift;
  int blueShift;
};

// Word x of a row, and storing it: little-endian whatever the host.
inline std::uint16_t SixteenBitWordAt(const std::uint8_t* row, std::int32_t x) {
  return static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
}
inline void StoreSixteenBitWord(std::uint8_t* row, std::int32_t x, std::uint16_t word) {
  row[2 * x] = static_cast<std::uint8_t>(word & 0xFF);
  row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
}

// The 12-byte mask block: red, green, blue, each a 32-bit little-endian value
// of which the low 16 bits count. A mask the input does not hold stays at its
// default. `masksRead` counts the masks that arrived.
SixteenBitMasks ReadMaskBlock(ByteSource& source, std::int32_t& masksRead);

// The writer's mask block, as the file holds it.
constexpr std::int32_t kWriterMaskBlockSize = 12;
void StoreWriterMaskBlock(std::uint8_t* out);

// The 5-6-5 word of a pixel.
std::uint16_t EncodeSixteenBitWord(Pixel pixel);

}  // namespace quarvel
