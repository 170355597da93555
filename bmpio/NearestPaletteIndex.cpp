/*
 * Finds the palette entry closest to a colour by squared distance over blue, green and red,
 * scanning entries in order and stopping at the first exact match.
 */
#include "bmpio/NearestPaletteIndex.h"

namespace quarvel {

std::uint8_t NearestPaletteIndex(const Pixel* palette, std::int32_t count, Pixel colour) {
  // With a count of 0 or less the loop never runs, and index 0 comes back.
  std::int32_t bestDistance = 999999;
  std::int32_t best = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const Pixel& entry = palette[i];
    const std::int32_t blue = entry.blue - colour.blue;
    const std::int32_t green = entry.green - colour.green;
    const std::int32_t red = entry.red - colour.red;
    const std::int32_t distance = blue * blue + green * green + red * red;
    // Strictly less: among equally near entries the lowest index wins.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) {
        break;
      }
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace quarvel
