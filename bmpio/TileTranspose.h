// Turning blocks of pixels between a tile's rows and column slices: the
// transposition under the band transfer, with SSE2 where the CPU has it.
// Private to bmpio/BandTransfer.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "image/BmpImage.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QUARVEL_TURN_WITH_SSE2 1
#endif

namespace quarvel {

constexpr std::int32_t kTileColumns = 64;

// Turns a 4 x 4 block of pixels: to[c][r] = from[r][c], where from[r] and
// to[c] each point at 4 adjacent pixels. With SSE2 that is four loads, eight
// shuffles and four stores instead of sixteen of each. kStream: the
// destination is a freshly read image, far larger than the caches, so its
// 16-byte-aligned runs are stored without first fetching the lines they go
// to.
template <bool kStream = false, typename From, typename To>
void Turn4x4(From* const from[4], To* const to[4]) {
#ifdef QUARVEL_TURN_WITH_SSE2
  const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[0]));
  const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[1]));
  const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[2]));
  const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[3]));
  const __m128i low01 = _mm_unpacklo_epi32(r0, r1);
  const __m128i low23 = _mm_unpacklo_epi32(r2, r3);
  const __m128i high01 = _mm_unpackhi_epi32(r0, r1);
  const __m128i high23 = _mm_unpackhi_epi32(r2, r3);
  const __m128i columns[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                              _mm_unpacklo_epi64(high01, high23),
                              _mm_unpackhi_epi64(high01, high23)};
  for (int c = 0; c < 4; ++c) {
    __m128i* target = reinterpret_cast<__m128i*>(to[c]);
    if (kStream && reinterpret_cast<std::uintptr_t>(target) % 16 == 0) {
      _mm_stream_si128(target, columns[c]);
    } else {
      _mm_storeu_si128(target, columns[c]);
    }
  }
#else
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) to[c][r] = from[r][c];
  }
#endif
}

// Moves a rows x columns block between a tile, whose pixel (i, k) is
// tile[i * kTileColumns + k], and column slices, whose pixel (i, k) is
// slices[k][i]: into the slices when kToSlices, else into the tile.
template <bool kToSlices, typename SlicePixel>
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
        Turn4x4<true>(tileRows, sliceRows);
      } else {
        Turn4x4(sliceRows, tileRows);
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

// Orders the streamed stores of Turn4x4<true> before whatever follows.
inline void FinishStreamedStores() {
#ifdef QUARVEL_TURN_WITH_SSE2
  _mm_sfence();
#endif
}

}  // namespace quarvel
