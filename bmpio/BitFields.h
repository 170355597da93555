// Bit-field pixels as other readers decode them: any contiguous masks at 16
// and 32 bits, alpha included, each channel scaled to 8 bits as
// v x 255 / max, rounded. Every-variant reading only; the default reader's
// 16-bit words are bmpio/SixteenBit.h.
#pragma once

#include <cstdint>

#include <quarvel/BmpImage.h>

namespace quarvel {

struct ChannelMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::uint32_t alpha = 0;
};

// True when each mask is 0 or one run of set bits inside the low `bits` bits,
// no two overlap, and red, green or blue has a bit.
bool UsableMasks(const ChannelMasks& masks, std::int32_t bits);

// One channel: its field moved down and scaled to 0 .. 255.
class ScaledChannel {
 public:
  explicit ScaledChannel(std::uint32_t mask);
  std::uint8_t operator()(std::uint32_t word) const {
    const std::uint32_t value = (word & mask) >> shift;
    if (max <= 255) return table[value];
    return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + max / 2) / max);
  }

 private:
  std::uint32_t mask;
  int shift = 0;
  std::uint32_t max = 0;
  std::uint8_t table[256] = {};
};

// A word's pixel: the four channels scaled; alpha 0 without an alpha mask.
class BitFieldsDecoder {
 public:
  explicit BitFieldsDecoder(const ChannelMasks& masks)
      : red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha) {}
  Pixel Decode(std::uint32_t word) const {
    return Pixel{blue(word), green(word), red(word), alpha(word)};
  }

 private:
  ScaledChannel red;
  ScaledChannel green;
  ScaledChannel blue;
  ScaledChannel alpha;
};

}  // namespace quarvel
