// 16-bit files: bit-field masks on reading (5-5-5 by default), 5-6-5 on
// writing. The row codecs themselves are made by MakeRowDecoder and
// MakeRowEncoder (bmpio/RowCodecs.h).
#pragma once

#include <cstdint>

#include "bmpio/ByteStream.h"
#include "image/BmpImage.h"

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
