// AVX2 kernels for the turns between a caller's pixel buffer and the column
// store: eight columns by eight rows a turn, 32 bytes a load and a store.
// Every other kernel, and each turn's edges (a block narrower or shorter
// than eight), is the SSSE3 set's. Built only for x86-64 targets outside
// Windows: MinGW's GCC does not align the stack for 32-byte spills.
#include <immintrin.h>

#include <algorithm>

#include "bmpio/PixelKernels.h"

#define QUARVEL_AVX2 __attribute__((target("avx2")))

namespace quarvel {
namespace {

// The SSSE3 set, which this one extends.
const PixelKernels& Below() {
  static const PixelKernels& below = *X86Kernels();
  return below;
}

// runs[r] = pixels (r, 0..7) of an 8 x 8 block become runs[c] = pixels
// (0..7, c): three rounds of eight shuffles.
QUARVEL_AVX2 inline void Transpose8(__m256i runs[8]) {
  __m256i pairs[8];
  for (int r = 0; r < 8; r += 2) {
    pairs[r] = _mm256_unpacklo_epi32(runs[r], runs[r + 1]);
    pairs[r + 1] = _mm256_unpackhi_epi32(runs[r], runs[r + 1]);
  }
  // quads[q]: columns q and q + 4 of rows 0..3 (q < 4) or rows 4..7.
  __m256i quads[8];
  for (int half = 0; half < 8; half += 4) {
    quads[half] = _mm256_unpacklo_epi64(pairs[half], pairs[half + 2]);
    quads[half + 1] = _mm256_unpackhi_epi64(pairs[half], pairs[half + 2]);
    quads[half + 2] = _mm256_unpacklo_epi64(pairs[half + 1], pairs[half + 3]);
    quads[half + 3] = _mm256_unpackhi_epi64(pairs[half + 1], pairs[half + 3]);
  }
  for (int c = 0; c < 4; ++c) {
    runs[c] = _mm256_permute2x128_si256(quads[c], quads[c + 4], 0x20);
    runs[c + 4] = _mm256_permute2x128_si256(quads[c], quads[c + 4], 0x31);
  }
}

// A 16-byte shuffle order for both halves of a register (the shuffles act
// on each half on its own).
QUARVEL_AVX2 inline __m256i Twice(__m128i order) {
  return _mm256_broadcastsi128_si256(order);
}

// The order that swaps each pixel's red and blue bytes.
QUARVEL_AVX2 inline __m256i RedBlueSwapped() {
  return Twice(_mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
}

QUARVEL_AVX2 inline __m256i Load(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

QUARVEL_AVX2 inline void Put(void* at, __m256i value) {
  _mm256_storeu_si256(static_cast<__m256i*>(at), value);
}

// The part of a count x columns turn that the 8 x 8 blocks leave to the
// SSSE3 kernel: the rows from `whole` on below the first `blocks` columns,
// then every row of the columns right of them. edge(slices, top, left,
// count, columns) turns `count` rows from row `top` of the `columns`
// columns from column `left`, whose slices it is given from row `top` on.
template <typename SlicePixel, typename Edge>
void TurnEdges(SlicePixel* const* slices, std::int32_t count, std::int32_t columns,
               std::int32_t whole, std::int32_t blocks, Edge edge) {
  if (whole < count) {
    SlicePixel* below[kTileColumns];
    for (std::int32_t left = 0; left < blocks; left += kTileColumns) {
      const std::int32_t wide = std::min(kTileColumns, blocks - left);
      for (std::int32_t k = 0; k < wide; ++k) below[k] = slices[left + k] + whole;
      edge(below, whole, left, count - whole, wide);
    }
  }
  if (blocks < columns) edge(slices + blocks, 0, blocks, count, columns - blocks);
}

// Column slices into rows of pixels, red and blue swapped when kSwap,
// alpha 255 when kOpaque.
template <bool kSwap, bool kOpaque>
QUARVEL_AVX2 void SlicesToRowsFixed(const Pixel* const* slices, std::uint8_t* rows,
                                    std::size_t stride, std::int32_t count, std::int32_t columns) {
  const __m256i order = RedBlueSwapped();
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const std::int32_t blocks = columns / 8 * 8;
  const std::int32_t whole = count / 8 * 8;
  for (std::int32_t k = 0; k < blocks; k += 8) {
    const Pixel* column[8];
    for (int c = 0; c < 8; ++c) column[c] = slices[k + c];
    std::uint8_t* run = rows + sizeof(Pixel) * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 8, run += 8 * stride) {
      __m256i runs[8];
      for (int c = 0; c < 8; ++c) runs[c] = Load(column[c] + i);
      Transpose8(runs);
      for (int r = 0; r < 8; ++r) {
        __m256i out = runs[r];
        if (kSwap) out = _mm256_shuffle_epi8(out, order);
        if (kOpaque) out = _mm256_or_si256(out, alpha);
        Put(run + r * stride, out);
      }
    }
  }
}

void Avx2SlicesToRows(const Pixel* const* slices, Pixel* rows, std::size_t stride,
                      std::int32_t count, std::int32_t columns, bool swap, bool opaque) {
  auto* const bytes = reinterpret_cast<std::uint8_t*>(rows);
  if (swap) {
    opaque ? SlicesToRowsFixed<true, true>(slices, bytes, stride, count, columns)
           : SlicesToRowsFixed<true, false>(slices, bytes, stride, count, columns);
  } else {
    opaque ? SlicesToRowsFixed<false, true>(slices, bytes, stride, count, columns)
           : SlicesToRowsFixed<false, false>(slices, bytes, stride, count, columns);
  }
  TurnEdges(slices, count, columns, count / 8 * 8, columns / 8 * 8,
            [&](const Pixel* const* part, std::int32_t top, std::int32_t left, std::int32_t n,
                std::int32_t wide) {
              Below().slicesToRows(
                  part,
                  reinterpret_cast<Pixel*>(bytes + static_cast<std::size_t>(top) * stride) + left,
                  stride, n, wide, swap, opaque);
            });
}

// Rows of pixels into column slices, red and blue swapped when kSwap.
template <bool kSwap>
QUARVEL_AVX2 void RowsToSlicesFixed(const std::uint8_t* rows, std::size_t stride,
                                    Pixel* const* slices, std::int32_t count,
                                    std::int32_t columns) {
  const __m256i order = RedBlueSwapped();
  const std::int32_t blocks = columns / 8 * 8;
  const std::int32_t whole = count / 8 * 8;
  for (std::int32_t k = 0; k < blocks; k += 8) {
    Pixel* column[8];
    for (int c = 0; c < 8; ++c) column[c] = slices[k + c];
    const std::uint8_t* run = rows + sizeof(Pixel) * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 8, run += 8 * stride) {
      __m256i runs[8];
      for (int r = 0; r < 8; ++r) {
        runs[r] = Load(run + r * stride);
        if (kSwap) runs[r] = _mm256_shuffle_epi8(runs[r], order);
      }
      Transpose8(runs);
      for (int c = 0; c < 8; ++c) Put(column[c] + i, runs[c]);
    }
  }
}

void Avx2RowsToSlices(const Pixel* rows, std::size_t stride, Pixel* const* slices,
                      std::int32_t count, std::int32_t columns, bool swap) {
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(rows);
  swap ? RowsToSlicesFixed<true>(bytes, stride, slices, count, columns)
       : RowsToSlicesFixed<false>(bytes, stride, slices, count, columns);
  TurnEdges(
      slices, count, columns, count / 8 * 8, columns / 8 * 8,
      [&](Pixel* const* part, std::int32_t top, std::int32_t left, std::int32_t n,
          std::int32_t wide) {
        Below().rowsToSlices(
            reinterpret_cast<const Pixel*>(bytes + static_cast<std::size_t>(top) * stride) + left,
            stride, part, n, wide, swap);
      });
}

// How many columns of 3-byte pixels, a multiple of 8 and at most `columns`,
// the 32-byte accesses of 8 x 8 blocks can do inside `room` bytes of a row.
std::int32_t Blocks24(std::int32_t columns, std::size_t room) {
  std::int32_t blocks = columns / 8 * 8;
  while (blocks > 0 && 3 * static_cast<std::size_t>(blocks - 8) + 32 > room) blocks -= 8;
  return blocks;
}

// Column slices into 24-bit rows: each row of a turned block gathered to 24
// bytes (12 in each half, then the halves joined) and stored as 32, the 8
// after them overwritten by the columns to the right or lying inside `room`.
template <bool kRedFirst>
QUARVEL_AVX2 void SlicesToRows24Fixed(const Pixel* const* slices, std::uint8_t* rows,
                                      std::size_t stride, std::int32_t count, std::int32_t blocks) {
  const __m256i gather =
      kRedFirst ? Twice(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1))
                : Twice(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const std::int32_t whole = count / 8 * 8;
  for (std::int32_t k = 0; k < blocks; k += 8) {
    const Pixel* column[8];
    for (int c = 0; c < 8; ++c) column[c] = slices[k + c];
    std::uint8_t* run = rows + 3 * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 8, run += 8 * stride) {
      __m256i runs[8];
      for (int c = 0; c < 8; ++c) runs[c] = Load(column[c] + i);
      Transpose8(runs);
      for (int r = 0; r < 8; ++r) {
        Put(run + r * stride,
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(runs[r], gather), join));
      }
    }
  }
}

void Avx2SlicesToRows24(const Pixel* const* slices, std::uint8_t* rows, std::size_t stride,
                        std::size_t room, std::int32_t count, std::int32_t columns, bool redFirst) {
  const std::int32_t blocks = Blocks24(columns, room);
  redFirst ? SlicesToRows24Fixed<true>(slices, rows, stride, count, blocks)
           : SlicesToRows24Fixed<false>(slices, rows, stride, count, blocks);
  TurnEdges(slices, count, columns, count / 8 * 8, blocks,
            [&](const Pixel* const* part, std::int32_t top, std::int32_t left, std::int32_t n,
                std::int32_t wide) {
              const std::size_t at = 3 * static_cast<std::size_t>(left);
              Below().slicesToRows24(part, rows + static_cast<std::size_t>(top) * stride + at,
                                     stride, room - at, n, wide, redFirst);
            });
}

// 24-bit rows into column slices (alpha 0): 32 bytes read at each row of a
// block (inside `room`), bytes 0..15 and 12..27 put in the two halves and
// each spread to four pixels, the block turned.
template <bool kRedFirst>
QUARVEL_AVX2 void RowsToSlices24Fixed(const std::uint8_t* rows, std::size_t stride,
                                      Pixel* const* slices, std::int32_t count,
                                      std::int32_t blocks) {
  const __m256i spread =
      kRedFirst ? Twice(_mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1))
                : Twice(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
  const __m256i split = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const std::int32_t whole = count / 8 * 8;
  for (std::int32_t k = 0; k < blocks; k += 8) {
    Pixel* column[8];
    for (int c = 0; c < 8; ++c) column[c] = slices[k + c];
    const std::uint8_t* run = rows + 3 * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 8, run += 8 * stride) {
      __m256i runs[8];
      for (int r = 0; r < 8; ++r) {
        runs[r] =
            _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(Load(run + r * stride), split), spread);
      }
      Transpose8(runs);
      for (int c = 0; c < 8; ++c) Put(column[c] + i, runs[c]);
    }
  }
}

void Avx2RowsToSlices24(const std::uint8_t* rows, std::size_t stride, std::size_t room,
                        Pixel* const* slices, std::int32_t count, std::int32_t columns,
                        bool redFirst) {
  const std::int32_t blocks = Blocks24(columns, room);
  redFirst ? RowsToSlices24Fixed<true>(rows, stride, slices, count, blocks)
           : RowsToSlices24Fixed<false>(rows, stride, slices, count, blocks);
  TurnEdges(slices, count, columns, count / 8 * 8, blocks,
            [&](Pixel* const* part, std::int32_t top, std::int32_t left, std::int32_t n,
                std::int32_t wide) {
              const std::size_t at = 3 * static_cast<std::size_t>(left);
              Below().rowsToSlices24(rows + static_cast<std::size_t>(top) * stride + at, stride,
                                     room - at, part, n, wide, redFirst);
            });
}

// The greys of eight pixels, each in the low byte of its 32 bits, worked
// out as the SSSE3 kernel does (green weighed by half its weight twice).
QUARVEL_AVX2 inline __m256i GrayEight(__m256i eight) {
  const __m256i blueRed = _mm256_madd_epi16(_mm256_and_si256(eight, _mm256_set1_epi32(0x00FF00FF)),
                                            _mm256_set1_epi32((19595 << 16) | 7471));
  const __m256i greens = _mm256_shuffle_epi8(
      eight, Twice(_mm_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1)));
  const __m256i green = _mm256_madd_epi16(greens, _mm256_set1_epi32((19235 << 16) | 19235));
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(blueRed, green), _mm256_set1_epi32(32768)), 16);
}

// Column slices into grey rows: the greys of an 8 x 8 block worked out on
// its columns and packed to bytes, each half then holding four columns by
// four rows (column c, row r at byte 4 c + r); one shuffle turns each half,
// and two unpacks join the halves into eight bytes a row.
QUARVEL_AVX2 void Avx2SlicesToGrayRows(const Pixel* const* slices, std::uint8_t* rows,
                                       std::size_t stride, std::int32_t count,
                                       std::int32_t columns) {
  const __m256i toRows = Twice(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  const std::int32_t blocks = columns / 8 * 8;
  const std::int32_t whole = count / 8 * 8;
  for (std::int32_t k = 0; k < blocks; k += 8) {
    const Pixel* column[8];
    for (int c = 0; c < 8; ++c) column[c] = slices[k + c];
    std::uint8_t* run = rows + k;
    for (std::int32_t i = 0; i < whole; i += 8, run += 8 * stride) {
      __m256i greys[8];
      for (int c = 0; c < 8; ++c) greys[c] = GrayEight(Load(column[c] + i));
      // Half h of `left` holds columns 0..3 of rows 4h .. 4h + 3, of
      // `right` columns 4..7.
      const __m256i left =
          _mm256_shuffle_epi8(_mm256_packus_epi16(_mm256_packs_epi32(greys[0], greys[1]),
                                                  _mm256_packs_epi32(greys[2], greys[3])),
                              toRows);
      const __m256i right =
          _mm256_shuffle_epi8(_mm256_packus_epi16(_mm256_packs_epi32(greys[4], greys[5]),
                                                  _mm256_packs_epi32(greys[6], greys[7])),
                              toRows);
      // Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7, eight bytes each.
      const __m256i rows0145 = _mm256_unpacklo_epi32(left, right);
      const __m256i rows2367 = _mm256_unpackhi_epi32(left, right);
      const __m128i pairs[4] = {_mm256_castsi256_si128(rows0145), _mm256_castsi256_si128(rows2367),
                                _mm256_extracti128_si256(rows0145, 1),
                                _mm256_extracti128_si256(rows2367, 1)};
      for (int p = 0; p < 4; ++p) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(run + 2 * p * stride), pairs[p]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(run + (2 * p + 1) * stride),
                         _mm_unpackhi_epi64(pairs[p], pairs[p]));
      }
    }
  }
  TurnEdges(slices, count, columns, whole, blocks,
            [&](const Pixel* const* part, std::int32_t top, std::int32_t left, std::int32_t n,
                std::int32_t wide) {
              Below().slicesToGrayRows(part, rows + static_cast<std::size_t>(top) * stride + left,
                                       stride, n, wide);
            });
}

// Grey rows into column slices: eight bytes of each of eight rows gathered
// so that each half holds four columns by four rows, then spread by one
// shuffle per column.
QUARVEL_AVX2 void Avx2GrayRowsToSlices(const std::uint8_t* rows, std::size_t stride,
                                       Pixel* const* slices, std::int32_t count,
                                       std::int32_t columns) {
  const __m256i spread[4] = {
      Twice(_mm_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1)),
      Twice(_mm_setr_epi8(1, 1, 1, -1, 5, 5, 5, -1, 9, 9, 9, -1, 13, 13, 13, -1)),
      Twice(_mm_setr_epi8(2, 2, 2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1)),
      Twice(_mm_setr_epi8(3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1))};
  const std::int32_t blocks = columns / 8 * 8;
  const std::int32_t whole = count / 8 * 8;
  for (std::int32_t k = 0; k < blocks; k += 8) {
    Pixel* column[8];
    for (int c = 0; c < 8; ++c) column[c] = slices[k + c];
    const std::uint8_t* run = rows + k;
    for (std::int32_t i = 0; i < whole; i += 8, run += 8 * stride) {
      // Rows 4h .. 4h + 3: columns 0..3 of row r at byte 4 r of lefts[h],
      // columns 4..7 at byte 4 r of rights[h].
      __m128i lefts[2];
      __m128i rights[2];
      for (int h = 0; h < 2; ++h) {
        const std::uint8_t* four = run + 4 * h * stride;
        const __m128i rows01 =
            _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(four)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(four + stride)));
        const __m128i rows23 = _mm_unpacklo_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(four + 2 * stride)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(four + 3 * stride)));
        lefts[h] = _mm_unpacklo_epi64(rows01, rows23);
        rights[h] = _mm_unpackhi_epi64(rows01, rows23);
      }
      const __m256i left = _mm256_inserti128_si256(_mm256_castsi128_si256(lefts[0]), lefts[1], 1);
      const __m256i right =
          _mm256_inserti128_si256(_mm256_castsi128_si256(rights[0]), rights[1], 1);
      for (int c = 0; c < 4; ++c) {
        Put(column[c] + i, _mm256_shuffle_epi8(left, spread[c]));
        Put(column[c + 4] + i, _mm256_shuffle_epi8(right, spread[c]));
      }
    }
  }
  TurnEdges(slices, count, columns, whole, blocks,
            [&](Pixel* const* part, std::int32_t top, std::int32_t left, std::int32_t n,
                std::int32_t wide) {
              Below().grayRowsToSlices(rows + static_cast<std::size_t>(top) * stride + left, stride,
                                       part, n, wide);
            });
}

}  // namespace

const PixelKernels* Avx2Kernels() {
  if (!__builtin_cpu_supports("avx2") || X86Kernels() == nullptr) return nullptr;
  static const PixelKernels kAvx2 = [] {
    PixelKernels set = Below();
    set.name = "avx2";
    set.slicesToRows = Avx2SlicesToRows;
    set.rowsToSlices = Avx2RowsToSlices;
    set.slicesToRows24 = Avx2SlicesToRows24;
    set.rowsToSlices24 = Avx2RowsToSlices24;
    set.slicesToGrayRows = Avx2SlicesToGrayRows;
    set.grayRowsToSlices = Avx2GrayRowsToSlices;
    return set;
  }();
  return &kAvx2;
}

}  // namespace quarvel
