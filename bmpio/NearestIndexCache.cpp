#include "bmpio/NearestIndexCache.h"

#include <algorithm>
#include <iterator>

namespace quarvel {

NearestIndexCache::NearestIndexCache(const BmpImage& source) : image(source) {
  std::fill(std::begin(keys), std::end(keys), kNoKey);
}

std::uint8_t NearestIndexCache::Probe(std::uint32_t slot, std::uint32_t key, Pixel colour) {
  while (keys[slot] != kNoKey) {
    if (keys[slot] == key) {
      return indices[slot];
    }
    slot = (slot + 1) & (kSlots - 1);
  }
  const std::uint8_t index = image.NearestPaletteIndex(colour);
  // At most half full, so that every probe soon meets an empty slot; past
  // that, further colours are searched afresh each time.
  if (used < kSlots / 2) {
    keys[slot] = key;
    indices[slot] = index;
    ++used;
  }
  return index;
}

}  // namespace quarvel
