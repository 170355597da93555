// The palette search behind every indexed write.
#pragma once

#include <cstdint>

#include <quarvel/BmpImage.h>

namespace quarvel {

// Index of the entry of `palette` (`count` entries) nearest to `colour` in
// blue, green and red: the first exact match, else the lowest index among
// the nearest.
std::uint8_t NearestPaletteIndex(const Pixel* palette, std::int32_t count, Pixel colour);

}  // namespace quarvel
