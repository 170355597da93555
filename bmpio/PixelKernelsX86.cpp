// SSE2 and SSSE3 kernels for x86-64, where SSE2 is always there and SSSE3
// nearly always (every x86 CPU since 2006). Built only when the library is
// built with QUARVEL_SIMD for an x86-64 target.
#include <emmintrin.h>
#include <tmmintrin.h>

#include "bmpio/PixelKernels.h"

namespace quarvel {
namespace {

// Four loads, eight shuffles and four stores instead of sixteen of each.
// kStream: the destination is a freshly read image, far larger than the
// caches, so its 16-byte-aligned runs are stored without first fetching the
// lines they go to.
struct Sse2Turn {
  template <bool kStream, typename From, typename To>
  static void Turn4x4(From* const from[4], To* const to[4]) {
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
  }
};

void Sse2TileToSlices(const Pixel* tile, Pixel* const* slices, std::int32_t rows,
                      std::int32_t columns) {
  TurnTile<Sse2Turn, true>(tile, slices, rows, columns);
}

void Sse2SlicesToTile(const Pixel* const* slices, Pixel* tile, std::int32_t rows,
                      std::int32_t columns) {
  TurnTile<Sse2Turn, false>(tile, slices, rows, columns);
}

void Sse2Fence() {
  _mm_sfence();
}

__attribute__((target("ssse3"))) std::int32_t Ssse3Widen(const std::uint8_t* source,
                                                         std::size_t readable, std::int32_t count,
                                                         Pixel* pixels) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  std::int32_t k = 0;
  for (; k + 4 <= count && 3 * static_cast<std::size_t>(k) + 16 <= readable; k += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k), _mm_shuffle_epi8(bytes, spread));
  }
  return k;
}

// Each store writes 16 bytes of which 12 count; the 4 after them lie inside
// `writable` and are overwritten by the pixels that follow.
__attribute__((target("ssse3"))) std::int32_t Ssse3Narrow(const Pixel* pixels, std::int32_t count,
                                                          std::size_t writable,
                                                          std::uint8_t* target) {
  const __m128i gather = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::int32_t k = 0;
  for (; k + 4 <= count && 3 * static_cast<std::size_t>(k) + 16 <= writable; k += 4) {
    const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 3 * k), _mm_shuffle_epi8(colours, gather));
  }
  return k;
}

}  // namespace

const PixelKernels* X86Kernels() {
  static const PixelKernels kSsse3{"ssse3",   Sse2TileToSlices, Sse2SlicesToTile,
                                   Sse2Fence, Ssse3Widen,       Ssse3Narrow};
  static const PixelKernels kSse2{"sse2",    Sse2TileToSlices,          Sse2SlicesToTile,
                                  Sse2Fence, PortableKernels().widen24, PortableKernels().narrow24};
  return __builtin_cpu_supports("ssse3") ? &kSsse3 : &kSse2;
}

}  // namespace quarvel
