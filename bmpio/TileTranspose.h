// Turning a tile of pixels between its rows and column slices, written once
// over a 4 x 4 block turn that each kernel set supplies (the portable one
// below, or SSE2 in bmpio/PixelKernelsX86.cpp). Private to the kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "image/BmpImage.h"

namespace quarvel {

constexpr std::int32_t kTileColumns = 64;

// to[c][r] = from[r][c] for a 4 x 4 block, where from[r] and to[c] each
// point at 4 adjacent pixels.
struct PortableTurn {
  template <bool kStream, typename From, typename To>
  static void Turn4x4(From* const from[4], To* const to[4]) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) to[c][r] = from[r][c];
    }
  }
};

// Moves a rows x columns block between a tile, whose pixel (i, k) is
// tile[i * kTileColumns + k], and column slices, whose pixel (i, k) is
// slices[k][i]: into the slices when kToSlices, else into the tile. Stores
// into the slices may stream past the caches (Block's choice).
template <typename Block, bool kToSlices, typename SlicePixel>
void TurnTile(typename std::conditional<kToSlices, const Pixel, Pixel>::type* tile,
              SlicePixel* const* slices, std::int32_t rows, std::int32_t columns) {
  std::int32_t k = 0;
  for (; k + 4 <= columns; k += 4) {
    std::int32_t i = 0;
    for (; i + 4 <= rows; i += 4) {
      decltype(tile) const tileRows[4] = {
          tile + i * kTileColumns + k, tile + (i + 1) * kTileColumns + k,
          tile + (i + 2) * kTileColumns + k, tile + (i + 3) * kTileColumns + k};
      SlicePixel* const sliceRows[4] = {slices[k] + i, slices[k + 1] + i, slices[k + 2] + i,
                                        slices[k + 3] + i};
      if constexpr (kToSlices) {
        Block::template Turn4x4<true>(tileRows, sliceRows);
      } else {
        Block::template Turn4x4<false>(sliceRows, tileRows);
      }
    }
    for (; i < rows; ++i) {
      for (std::int32_t c = k; c < k + 4; ++c) {
        if constexpr (kToSlices) {
          slices[c][i] = tile[i * kTileColumns + c];
        } else {
          tile[i * kTileColumns + c] = slices[c][i];
        }
      }
    }
  }
  for (; k < columns; ++k) {
    for (std::int32_t i = 0; i < rows; ++i) {
      if constexpr (kToSlices) {
        slices[k][i] = tile[i * kTileColumns + k];
      } else {
        tile[i * kTileColumns + k] = slices[k][i];
      }
    }
  }
}

}  // namespace quarvel
