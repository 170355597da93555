// NearestPaletteIndex remembered per colour, for the writer.
#pragma once

#include <cstdint>

#include <quarvel/BmpImage.h>

#include "bmpio/NearestPaletteIndex.h"

namespace quarvel {

// NearestPaletteIndex remembered per colour, for one save. Only blue, green
// and red decide the answer, so they alone are the key. An open-addressed
// table kept at most half full answers a colour seen before in about one
// probe; a colour not in it is searched with NearestPaletteIndex itself, so
// every answer is exactly the search's. It keeps its own copy of the palette.
class NearestIndexCache {
 public:
  // The image's palette, as it is now.
  explicit NearestIndexCache(const BmpImage& image);
  // `entries` entries of `palette` (at most 256), as they are now.
  NearestIndexCache(const Pixel* palette, std::int32_t entries);
  NearestIndexCache(const NearestIndexCache&) = delete;
  NearestIndexCache& operator=(const NearestIndexCache&) = delete;

  std::uint8_t Index(Pixel colour) {
    const std::uint32_t key = static_cast<std::uint32_t>(colour.blue) |
                              (static_cast<std::uint32_t>(colour.green) << 8) |
                              (static_cast<std::uint32_t>(colour.red) << 16);
    const std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    return keys[slot] == key ? indices[slot] : Probe(slot, key, colour);
  }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  // No colour has this key: colours use the low 24 bits only.
  static constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

  // The rest of a lookup whose first slot held another colour or none: the
  // following slots, then a palette search remembered in the empty slot.
  std::uint8_t Probe(std::uint32_t slot, std::uint32_t key, Pixel colour);

  Pixel palette[kMaxPaletteEntries];
  std::int32_t count;
  std::uint32_t keys[kSlots];
  std::uint8_t indices[kSlots];
  std::uint32_t used = 0;
};

}  // namespace quarvel
