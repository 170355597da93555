// The red checker pattern that BMPChecker paints.
#pragma once

#include <algorithm>
#include <cstdint>

#include <quarvel/BmpImage.h>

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
constexpr std::int32_t kCheckerGrid = 40;
constexpr std::int32_t kCheckerSquareReach = 20;  // a square spans its origin + 20: 21 pixels
constexpr std::uint8_t kFirstSquares = 1;
constexpr std::uint8_t kSecondSquares = 2;
void CheckerSquareSets(std::int32_t size, std::uint8_t* sets);

// The same for one position, computed without the others.
std::uint8_t CheckerSquareSetAt(std::int32_t position, std::int32_t size);

// The painted columns of a row whose row set is `rowSet`, across `width`
// columns, within columns from .. to - 1: `run(first, end)` for each run of
// columns first .. end - 1 there, left to right. First squares span columns
// 40k .. 40k + 20, second squares 40k + 20 .. 40k + 40, so both together
// cover the whole row; the last column is also painted by a block whose
// origin lies at or just before the width (see CheckerSquareSetAt).
template <typename Run>
void ForEachPaintedRunIn(std::uint8_t rowSet, std::int32_t width, std::int32_t from,
                         std::int32_t to, Run run) {
  if (from >= to || rowSet == 0) {
    return;
  }
  if (rowSet == (kFirstSquares | kSecondSquares)) {
    run(from, to);
    return;
  }
  const std::int32_t start = rowSet == kFirstSquares ? 0 : kCheckerSquareReach;
  // The first square that reaches `from`, without walking the ones before.
  std::int32_t x = start;
  if (from > start + kCheckerSquareReach) {
    x += ((from - start - kCheckerSquareReach - 1) / kCheckerGrid + 1) * kCheckerGrid;
  }
  for (; x < to; x += kCheckerGrid) {
    const std::int32_t end = std::min(x + kCheckerSquareReach + 1, to);
    run(std::max(x, from), end);
  }
  // Where the last square stops short of the last column.
  const std::int32_t lastEnd =
      width > start ? std::min(start + (width - 1 - start) / kCheckerGrid * kCheckerGrid +
                                   kCheckerSquareReach + 1,
                               width)
                    : 0;
  if (lastEnd < width && width - 1 >= from && width - 1 < to &&
      (CheckerSquareSetAt(width - 1, width) & rowSet) != 0) {
    run(width - 1, width);
  }
}

template <typename Run>
void ForEachPaintedRun(std::uint8_t rowSet, std::int32_t width, Run run) {
  ForEachPaintedRunIn(rowSet, width, 0, width, run);
}

}  // namespace quarvel
