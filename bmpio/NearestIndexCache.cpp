#include "bmpio/NearestIndexCache.h"

#include <algorithm>
#include <iterator>

namespace quarvel {

NearestIndexCache::NearestIndexCache(const BmpImage& image)
    : count(image.HasPalette() ? image.PaletteSize() : 1) {
  // Without a palette every entry reads as white: one white entry answers
  // as the whole palette would.
  for (std::int32_t i = 0; i < count; ++i) palette[i] = image.PaletteEntry(i);
  std::fill(std::begin(keys), std::end(keys), kNoKey);
}

NearestIndexCache::NearestIndexCache(const Pixel* entries, std::int32_t entryCount)
    : count(std::min(entryCount, kMaxPaletteEntries)) {
  std::copy(entries, entries + count, palette);
  std::fill(std::begin(keys), std::end(keys), kNoKey);
}

std::uint8_t NearestIndexCache::Probe(std::uint32_t slot, std::uint32_t key, Pixel colour) {
  while (keys[slot] != kNoKey) {
    if (keys[slot] == key) {
      return indices[slot];
    }
    slot = (slot + 1) & (kSlots - 1);
  }
  const std::uint8_t index = NearestPaletteIndex(palette, count, colour);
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
