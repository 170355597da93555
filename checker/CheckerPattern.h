// The red checker pattern that BMPChecker paints.
#pragma once

#include <cstdint>

#include "image/BmpImage.h"

namespace quarvel {

// Clears blue and green of every pixel inside the pattern's squares: 21 x 21
// pixels, two per block, blocks on a 40-pixel grid. Red, alpha, size, depth,
// palette and resolution are untouched.
void PaintCheckerPattern(BmpImage& image);

// The pattern along one side of `size` positions: sets[i] has bit 0 when a
// first square of some block covers position i, bit 1 for a second square.
// Every first square spans the same columns and every second square others,
// so pixel (x, y) is painted exactly when columnSets[x] & rowSets[y] is not
// zero.
constexpr std::uint8_t kFirstSquares = 1;
constexpr std::uint8_t kSecondSquares = 2;
void CheckerSquareSets(std::int32_t size, std::uint8_t* sets);

}  // namespace quarvel
