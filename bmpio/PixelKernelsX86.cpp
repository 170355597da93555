// SSE2 and SSSE3 kernels for x86-64, where SSE2 is always there and SSSE3
// nearly always (every x86 CPU since 2006). Built only when the library is
// built with QUARVEL_SIMD for an x86-64 target.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstring>

#include "bmpio/PixelKernels.h"

namespace quarvel {
namespace {

// runs[r] = pixels (r, 0..3) of a 4 x 4 block become runs[c] = pixels
// (0..3, c): eight shuffles.
inline void Transpose(__m128i runs[4]) {
  const __m128i low01 = _mm_unpacklo_epi32(runs[0], runs[1]);
  const __m128i low23 = _mm_unpacklo_epi32(runs[2], runs[3]);
  const __m128i high01 = _mm_unpackhi_epi32(runs[0], runs[1]);
  const __m128i high23 = _mm_unpackhi_epi32(runs[2], runs[3]);
  runs[0] = _mm_unpacklo_epi64(low01, low23);
  runs[1] = _mm_unpackhi_epi64(low01, low23);
  runs[2] = _mm_unpacklo_epi64(high01, high23);
  runs[3] = _mm_unpackhi_epi64(high01, high23);
}

// Four runs of four pixels stored; kStream: past the caches when the runs
// are aligned (in a column store the four share an alignment, so one test).
template <bool kStream, typename To>
void Store(To* const to[4], const __m128i runs[4]) {
  const bool aligned =
      kStream &&
      ((reinterpret_cast<std::uintptr_t>(to[0]) | reinterpret_cast<std::uintptr_t>(to[1]) |
        reinterpret_cast<std::uintptr_t>(to[2]) | reinterpret_cast<std::uintptr_t>(to[3])) %
           16 ==
       0);
  for (int c = 0; c < 4; ++c) {
    __m128i* target = reinterpret_cast<__m128i*>(to[c]);
    if (aligned) {
      _mm_stream_si128(target, runs[c]);
    } else {
      _mm_storeu_si128(target, runs[c]);
    }
  }
}

// Four loads, eight shuffles and four stores instead of sixteen of each.
// kStream: the destination is a freshly read image, far larger than the
// caches, so its 16-byte-aligned runs are stored without first fetching the
// lines they go to.
//
// kSwap, kOpaque: red and blue swapped (rotating each pixel's blue-red word
// pair by 16 bits) and alpha set, as PixelFix does.
template <bool kSwap = false, bool kOpaque = false>
struct Sse2Turn : PixelFix<kSwap, kOpaque> {
  static __m128i FixFour(__m128i pixels) {
    if (kSwap) {
      const __m128i blueRed = _mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF));
      pixels = _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0x00FF00FF), pixels),
                            _mm_or_si128(_mm_slli_epi32(blueRed, 16), _mm_srli_epi32(blueRed, 16)));
    }
    if (kOpaque) pixels = _mm_or_si128(pixels, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return pixels;
  }

  template <bool kStream, typename From, typename To>
  static void Turn4x4(From* const from[4], To* const to[4]) {
    __m128i runs[4];
    for (int r = 0; r < 4; ++r)
      runs[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[r]));
    Transpose(runs);
    for (int c = 0; c < 4; ++c) runs[c] = FixFour(runs[c]);
    Store<kStream>(to, runs);
  }
};

void Sse2TileToSlices(const Pixel* tile, Pixel* const* slices, std::int32_t rows,
                      std::int32_t columns) {
  TurnTile<Sse2Turn<>, true>(tile, slices, rows, columns);
}

void Sse2SlicesToTile(const Pixel* const* slices, Pixel* tile, std::int32_t rows,
                      std::int32_t columns) {
  TurnTile<Sse2Turn<>, false>(tile, slices, rows, columns);
}

void Sse2SlicesToRows(const Pixel* const* slices, Pixel* rows, std::size_t stride,
                      std::int32_t count, std::int32_t columns, bool swap, bool opaque) {
  TurnRowsFixed<Sse2Turn, false>(rows, stride, slices, count, columns, swap, opaque);
}

void Sse2RowsToSlices(const Pixel* rows, std::size_t stride, Pixel* const* slices,
                      std::int32_t count, std::int32_t columns, bool swap) {
  TurnRowsFixed<Sse2Turn, true, false>(rows, stride, slices, count, columns, swap, false);
}

// The greys of four pixels, each in the low byte of its 32 bits. Blue and
// red (the low bytes of a pixel's two 16-bit halves) meet their weights in
// one multiply-add; green's weight, 38470, passes the signed 16-bit range,
// so green is copied into both halves by a shuffle and weighed by half of it
// in each, which is exact.
__attribute__((target("ssse3"))) inline __m128i GrayFour(__m128i four) {
  const __m128i blueRed = _mm_madd_epi16(_mm_and_si128(four, _mm_set1_epi32(0x00FF00FF)),
                                         _mm_set1_epi32((19595 << 16) | 7471));
  const __m128i greens = _mm_shuffle_epi8(
      four, _mm_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1));
  const __m128i green = _mm_madd_epi16(greens, _mm_set1_epi32((19235 << 16) | 19235));
  return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(blueRed, green), _mm_set1_epi32(32768)), 16);
}

// Column slices straight into grey rows: the greys of a 4 x 4 block worked
// out on its columns, packed to 16 bytes, turned by one shuffle and stored
// four bytes to a row; the edges by the portable rule.
__attribute__((target("ssse3"))) void Ssse3SlicesToGrayRows(const Pixel* const* slices,
                                                            std::uint8_t* rows, std::size_t stride,
                                                            std::int32_t count,
                                                            std::int32_t columns) {
  const __m128i toRows = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const std::int32_t blocks = columns / 4 * 4;
  const std::int32_t whole = count / 4 * 4;
  for (std::int32_t k = 0; k < blocks; k += 4) {
    const Pixel* const column[4] = {slices[k], slices[k + 1], slices[k + 2], slices[k + 3]};
    std::uint8_t* run = rows + k;
    for (std::int32_t i = 0; i < whole; i += 4, run += 4 * stride) {
      __m128i greys[4];
      for (int c = 0; c < 4; ++c) {
        greys[c] = GrayFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column[c] + i)));
      }
      __m128i block = _mm_shuffle_epi8(_mm_packus_epi16(_mm_packs_epi32(greys[0], greys[1]),
                                                        _mm_packs_epi32(greys[2], greys[3])),
                                       toRows);
      for (int r = 0; r < 4; ++r, block = _mm_srli_si128(block, 4)) {
        const std::int32_t four = _mm_cvtsi128_si32(block);
        std::memcpy(run + r * stride, &four, sizeof four);
      }
    }
  }
  for (std::int32_t k = 0; k < columns; ++k) {
    for (std::int32_t i = k < blocks ? whole : 0; i < count; ++i) {
      rows[static_cast<std::size_t>(i) * stride + k] = GrayOf(slices[k][i]);
    }
  }
}

// Grey rows straight into column slices: four bytes of each of four rows
// gathered into one register and spread by one shuffle per column.
__attribute__((target("ssse3"))) void Ssse3GrayRowsToSlices(const std::uint8_t* rows,
                                                            std::size_t stride,
                                                            Pixel* const* slices,
                                                            std::int32_t count,
                                                            std::int32_t columns) {
  const __m128i spread[4] = {
      _mm_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1),
      _mm_setr_epi8(1, 1, 1, -1, 5, 5, 5, -1, 9, 9, 9, -1, 13, 13, 13, -1),
      _mm_setr_epi8(2, 2, 2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1),
      _mm_setr_epi8(3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1)};
  const std::int32_t blocks = columns / 4 * 4;
  const std::int32_t whole = count / 4 * 4;
  for (std::int32_t k = 0; k < blocks; k += 4) {
    Pixel* const column[4] = {slices[k], slices[k + 1], slices[k + 2], slices[k + 3]};
    const std::uint8_t* run = rows + k;
    for (std::int32_t i = 0; i < whole; i += 4, run += 4 * stride) {
      __m128i four[4];
      for (int r = 0; r < 4; ++r) {
        std::int32_t bytes;
        std::memcpy(&bytes, run + r * stride, sizeof bytes);
        four[r] = _mm_cvtsi32_si128(bytes);
      }
      // Row r, column c at byte 4 r + c.
      const __m128i block = _mm_unpacklo_epi64(_mm_unpacklo_epi32(four[0], four[1]),
                                               _mm_unpacklo_epi32(four[2], four[3]));
      __m128i runs[4];
      for (int c = 0; c < 4; ++c) runs[c] = _mm_shuffle_epi8(block, spread[c]);
      Pixel* const to[4] = {column[0] + i, column[1] + i, column[2] + i, column[3] + i};
      Store<false>(to, runs);
    }
  }
  for (std::int32_t k = 0; k < columns; ++k) {
    for (std::int32_t i = k < blocks ? whole : 0; i < count; ++i) {
      const std::uint8_t grey = rows[static_cast<std::size_t>(i) * stride + k];
      slices[k][i] = Pixel{grey, grey, grey, 0};
    }
  }
}

void Sse2Fence() {
  _mm_sfence();
}

// Sixteen bytes at a time, memcpy only for the last few: a run is a tile's
// row, 64 to 256 bytes, where a call for each part would cost as much as
// the copy (and a short run's memcpy may become a slow string move).
// Streaming, the bytes up to the first line boundary and after the last are
// stored as usual: the lines they share belong partly to the runs beside
// this one.
inline void StoreRun(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes, bool stream) {
  constexpr std::size_t kLine = 64;
  const std::size_t head = (kLine - reinterpret_cast<std::uintptr_t>(to) % kLine) % kLine;
  // A run that holds no whole line is stored as usual.
  if (stream && head + kLine <= bytes) {
    if (head != 0) std::memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    for (; bytes >= kLine; bytes -= kLine, to += kLine, from += kLine) {
      for (std::size_t at = 0; at < kLine; at += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
      }
    }
  }
  for (; bytes >= 16; bytes -= 16, to += 16, from += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
  if (bytes != 0) std::memcpy(to, from, bytes);
}

void Sse2StoreRuns(std::uint8_t* to, std::size_t toStride, const std::uint8_t* from,
                   std::size_t fromStride, std::size_t bytes, std::int32_t count, bool stream) {
  for (std::int32_t i = 0; i < count; ++i, to += toStride, from += fromStride) {
    StoreRun(to, from, bytes, stream);
  }
}

// Where the 24-bit kernels stop: the largest multiple of 4 pixels, at most
// `count`, whose last group's 16-byte access (at 3 bytes per pixel) stays
// inside `room` bytes.
std::int32_t GroupsEnd(std::int32_t count, std::size_t room) {
  if (room < 16) return 0;
  const std::size_t fit = (room - 4) / 3;
  const std::size_t end = fit < static_cast<std::size_t>(count) ? fit : count;
  return static_cast<std::int32_t>(end / 4 * 4);
}

__attribute__((target("ssse3"))) std::int32_t Ssse3Widen(const std::uint8_t* source,
                                                         std::size_t readable, std::int32_t count,
                                                         Pixel* pixels) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const std::int32_t end = GroupsEnd(count, readable);
  std::int32_t k = 0;
  for (; k + 16 <= end; k += 16) {
    for (int group = 0; group < 16; group += 4) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * (k + group)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k + group),
                       _mm_shuffle_epi8(bytes, spread));
    }
  }
  for (; k < end; k += 4) {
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
  const std::int32_t end = GroupsEnd(count, writable);
  std::int32_t k = 0;
  for (; k + 16 <= end; k += 16) {
    for (int group = 0; group < 16; group += 4) {
      const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k + group));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 3 * (k + group)),
                       _mm_shuffle_epi8(colours, gather));
    }
  }
  for (; k < end; k += 4) {
    const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 3 * k), _mm_shuffle_epi8(colours, gather));
  }
  return k;
}

// Column slices straight into 24-bit rows: each 4 x 4 block turned, each of
// its rows gathered to 12 bytes and stored as 16, the 4 after them
// overwritten later by the columns to the right; a block whose 16 bytes
// would pass `room` goes through the portable loop, as do the edges.
template <bool kRedFirst>
__attribute__((target("ssse3"))) void Ssse3SlicesToRows24(const Pixel* const* slices,
                                                          std::uint8_t* rows, std::size_t stride,
                                                          std::size_t room, std::int32_t count,
                                                          std::int32_t columns) {
  const __m128i gather =
      kRedFirst ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const std::int32_t blocks = GroupsEnd(columns, room) / 4 * 4;
  const std::int32_t whole = count / 4 * 4;
  for (std::int32_t k = 0; k < blocks; k += 4) {
    const Pixel* const column[4] = {slices[k], slices[k + 1], slices[k + 2], slices[k + 3]};
    std::uint8_t* run = rows + 3 * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 4, run += 4 * stride) {
      __m128i runs[4];
      for (int c = 0; c < 4; ++c) {
        runs[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column[c] + i));
      }
      Transpose(runs);
      for (int r = 0; r < 4; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(run + r * stride),
                         _mm_shuffle_epi8(runs[r], gather));
      }
    }
  }
  // The rows below the whole blocks, then the columns right of them, three
  // bytes a pixel.
  for (std::int32_t k = 0; k < columns; ++k) {
    for (std::int32_t i = k < blocks ? whole : 0; i < count; ++i) {
      const Pixel& pixel = slices[k][i];
      std::uint8_t* out =
          rows + static_cast<std::size_t>(i) * stride + 3 * static_cast<std::size_t>(k);
      out[0] = kRedFirst ? pixel.red : pixel.blue;
      out[1] = pixel.green;
      out[2] = kRedFirst ? pixel.blue : pixel.red;
    }
  }
}

// 24-bit rows straight into column slices (alpha 0): each row of a 4 x 4
// block read as 16 bytes (inside `room`) and spread to four pixels, the block
// turned and stored; the edges one pixel at a time.
// Rows of kBytes-byte pixels into column slices: the first `blocks` columns
// (a multiple of 4) four rows by four columns at a time, each run of four
// pixels widened by one shuffle into four Pixels and the block turned; the
// rest, and the rows past the last whole four, a pixel at a time by `edge`.
template <std::size_t kBytes, typename EdgePixel>
__attribute__((target("ssse3"))) void SpreadRowsToSlices(const std::uint8_t* rows,
                                                         std::size_t stride, Pixel* const* slices,
                                                         std::int32_t count, std::int32_t columns,
                                                         std::int32_t blocks, __m128i order,
                                                         EdgePixel edge) {
  const std::int32_t whole = count / 4 * 4;
  for (std::int32_t k = 0; k < blocks; k += 4) {
    Pixel* const column[4] = {slices[k], slices[k + 1], slices[k + 2], slices[k + 3]};
    const std::uint8_t* run = rows + kBytes * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 4, run += 4 * stride) {
      __m128i runs[4];
      for (int r = 0; r < 4; ++r) {
        runs[r] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + r * stride)), order);
      }
      Transpose(runs);
      Pixel* const to[4] = {column[0] + i, column[1] + i, column[2] + i, column[3] + i};
      Store<false>(to, runs);
    }
  }
  for (std::int32_t k = 0; k < columns; ++k) {
    for (std::int32_t i = k < blocks ? whole : 0; i < count; ++i) {
      slices[k][i] =
          edge(rows + static_cast<std::size_t>(i) * stride + kBytes * static_cast<std::size_t>(k));
    }
  }
}

template <bool kRedFirst>
__attribute__((target("ssse3"))) void Ssse3RowsToSlices24(const std::uint8_t* rows,
                                                          std::size_t stride, std::size_t room,
                                                          Pixel* const* slices, std::int32_t count,
                                                          std::int32_t columns) {
  const __m128i spread = kRedFirst
                             ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                             : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  SpreadRowsToSlices<3>(
      rows, stride, slices, count, columns, GroupsEnd(columns, room) / 4 * 4, spread,
      [](const std::uint8_t* in) {
        return kRedFirst ? Pixel{in[2], in[1], in[0], 0} : Pixel{in[0], in[1], in[2], 0};
      });
}

void Ssse3SlicesToRows24Either(const Pixel* const* slices, std::uint8_t* rows, std::size_t stride,
                               std::size_t room, std::int32_t count, std::int32_t columns,
                               bool redFirst) {
  redFirst ? Ssse3SlicesToRows24<true>(slices, rows, stride, room, count, columns)
           : Ssse3SlicesToRows24<false>(slices, rows, stride, room, count, columns);
}

void Ssse3RowsToSlices24Either(const std::uint8_t* rows, std::size_t stride, std::size_t room,
                               Pixel* const* slices, std::int32_t count, std::int32_t columns,
                               bool redFirst) {
  redFirst ? Ssse3RowsToSlices24<true>(rows, stride, room, slices, count, columns)
           : Ssse3RowsToSlices24<false>(rows, stride, room, slices, count, columns);
}

// As Sse2SlicesToRows and Sse2RowsToSlices, red and blue swapped by one
// shuffle for each run of four instead of five SSE2 steps.
__attribute__((target("ssse3"))) void Ssse3SlicesToRows(const Pixel* const* slices, Pixel* rows,
                                                        std::size_t stride, std::int32_t count,
                                                        std::int32_t columns, bool swap,
                                                        bool opaque) {
  if (!swap) {
    Sse2SlicesToRows(slices, rows, stride, count, columns, swap, opaque);
    return;
  }
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m128i alpha = _mm_set1_epi32(opaque ? static_cast<int>(0xFF000000u) : 0);
  auto* const bytes = reinterpret_cast<std::uint8_t*>(rows);
  const std::int32_t blocks = columns / 4 * 4;
  const std::int32_t whole = count / 4 * 4;
  for (std::int32_t k = 0; k < blocks; k += 4) {
    const Pixel* const column[4] = {slices[k], slices[k + 1], slices[k + 2], slices[k + 3]};
    std::uint8_t* run = bytes + sizeof(Pixel) * static_cast<std::size_t>(k);
    for (std::int32_t i = 0; i < whole; i += 4, run += 4 * stride) {
      __m128i runs[4];
      for (int c = 0; c < 4; ++c) {
        runs[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column[c] + i));
      }
      Transpose(runs);
      for (int r = 0; r < 4; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(run + r * stride),
                         _mm_or_si128(_mm_shuffle_epi8(runs[r], order), alpha));
      }
    }
  }
  for (std::int32_t k = 0; k < columns; ++k) {
    for (std::int32_t i = k < blocks ? whole : 0; i < count; ++i) {
      const Pixel& pixel = slices[k][i];
      reinterpret_cast<Pixel*>(bytes + static_cast<std::size_t>(i) * stride)[k] =
          Pixel{pixel.red, pixel.green, pixel.blue, opaque ? std::uint8_t{255} : pixel.alpha};
    }
  }
}

__attribute__((target("ssse3"))) void Ssse3RowsToSlices(const Pixel* rows, std::size_t stride,
                                                        Pixel* const* slices, std::int32_t count,
                                                        std::int32_t columns, bool swap) {
  if (!swap) {
    Sse2RowsToSlices(rows, stride, slices, count, columns, swap);
    return;
  }
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  SpreadRowsToSlices<4>(reinterpret_cast<const std::uint8_t*>(rows), stride, slices, count, columns,
                        columns / 4 * 4, order, [](const std::uint8_t* in) {
                          return Pixel{in[2], in[1], in[0], in[3]};
                        });
}

}  // namespace

const PixelKernels* X86Kernels() {
  const PixelKernels& portable = PortableKernels();
  static const PixelKernels kSsse3{"ssse3",
                                   Sse2TileToSlices,
                                   Sse2SlicesToTile,
                                   Sse2Fence,
                                   Ssse3Widen,
                                   Ssse3Narrow,
                                   Ssse3SlicesToRows,
                                   Ssse3RowsToSlices,
                                   Ssse3SlicesToRows24Either,
                                   Ssse3RowsToSlices24Either,
                                   Ssse3SlicesToGrayRows,
                                   Ssse3GrayRowsToSlices,
                                   Sse2StoreRuns};
  static const PixelKernels kSse2{"sse2",
                                  Sse2TileToSlices,
                                  Sse2SlicesToTile,
                                  Sse2Fence,
                                  portable.widen24,
                                  portable.narrow24,
                                  Sse2SlicesToRows,
                                  Sse2RowsToSlices,
                                  portable.slicesToRows24,
                                  portable.rowsToSlices24,
                                  portable.slicesToGrayRows,
                                  portable.grayRowsToSlices,
                                  Sse2StoreRuns};
  return __builtin_cpu_supports("ssse3") ? &kSsse3 : &kSse2;
}

}  // namespace quarvel
