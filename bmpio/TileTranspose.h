// Turning pixels between rows (a tile's, or a caller's buffer's) and column
// slices, written once over a 4 x 4 block turn that each kernel set supplies
// (the portable one below, or SSE2 in bmpio/PixelKernelsX86.cpp). Private to
// the kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <quarvel/BmpImage.h>

namespace quarvel {

constexpr std::int32_t kTileColumns = 64;

// What a turn does to each pixel on the way: swaps red and blue (kSwap),
// sets the alpha byte to 255 (kOpaque). Both false: moved as it is.
template <bool kSwap, bool kOpaque>
struct PixelFix {
  static Pixel Fix(Pixel pixel) {
    if (kSwap) pixel = Pixel{pixel.red, pixel.green, pixel.blue, pixel.alpha};
    if (kOpaque) pixel.alpha = 255;
    return pixel;
  }
};

// to[c][r] = Fix(from[r][c]) for a 4 x 4 block, where from[r] and to[c]
// each point at 4 adjacent pixels.
template <bool kSwap = false, bool kOpaque = false>
struct PortableTurn : PixelFix<kSwap, kOpaque> {
  template <bool kStream, typename From, typename To>
  static void Turn4x4(From* const from[4], To* const to[4]) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) to[c][r] = PixelFix<kSwap, kOpaque>::Fix(from[r][c]);
    }
  }
};

// Moves a count x columns block between rows of pixels `stride` bytes apart,
// whose pixel (i, k) is pixel k of the row that starts i * stride bytes
// after `rows`, and column slices, whose pixel (i, k) is slices[k][i]: into
// the slices when kToSlices, else into the rows, each pixel passing through
// Block::Fix. With kStream, stores into the slices may stream past the
// caches (Block's choice).
template <typename Block, bool kToSlices, bool kStream = kToSlices, typename SlicePixel>
void TurnRows(typename std::conditional<kToSlices, const Pixel, Pixel>::type* rows,
              std::size_t stride, SlicePixel* const* slices, std::int32_t count,
              std::int32_t columns) {
  using RowPixel = typename std::conditional<kToSlices, const Pixel, Pixel>::type;
  using RowByte = typename std::conditional<kToSlices, const std::uint8_t, std::uint8_t>::type;
  const auto row = [rows, stride](std::int32_t i) {
    return reinterpret_cast<RowPixel*>(reinterpret_cast<RowByte*>(rows) +
                                       static_cast<std::size_t>(i) * stride);
  };
  std::int32_t k = 0;
  for (; k + 4 <= columns; k += 4) {
    // Held in locals: the block's stores could alias the slices array, which
    // would make the compiler fetch its entries again after each block.
    SlicePixel* const column[4] = {slices[k], slices[k + 1], slices[k + 2], slices[k + 3]};
    RowByte* run = reinterpret_cast<RowByte*>(rows + k);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4, run += 4 * stride) {
      RowPixel* const rowRuns[4] = {reinterpret_cast<RowPixel*>(run),
                                    reinterpret_cast<RowPixel*>(run + stride),
                                    reinterpret_cast<RowPixel*>(run + 2 * stride),
                                    reinterpret_cast<RowPixel*>(run + 3 * stride)};
      SlicePixel* const sliceRuns[4] = {column[0] + i, column[1] + i, column[2] + i, column[3] + i};
      if constexpr (kToSlices) {
        Block::template Turn4x4<kStream>(rowRuns, sliceRuns);
      } else {
        Block::template Turn4x4<false>(sliceRuns, rowRuns);
      }
    }
    for (; i < count; ++i) {
      for (std::int32_t c = k; c < k + 4; ++c) {
        if constexpr (kToSlices) {
          slices[c][i] = Block::Fix(row(i)[c]);
        } else {
          row(i)[c] = Block::Fix(slices[c][i]);
        }
      }
    }
  }
  for (; k < columns; ++k) {
    for (std::int32_t i = 0; i < count; ++i) {
      if constexpr (kToSlices) {
        slices[k][i] = Block::Fix(row(i)[k]);
      } else {
        row(i)[k] = Block::Fix(slices[k][i]);
      }
    }
  }
}

// TurnRows through the turn Turn<kSwap, kOpaque> that the flags name.
template <template <bool, bool> class Turn, bool kToSlices, bool kStream = kToSlices,
          typename SlicePixel>
void TurnRowsFixed(typename std::conditional<kToSlices, const Pixel, Pixel>::type* rows,
                   std::size_t stride, SlicePixel* const* slices, std::int32_t count,
                   std::int32_t columns, bool swap, bool opaque) {
  if (swap) {
    opaque ? TurnRows<Turn<true, true>, kToSlices, kStream>(rows, stride, slices, count, columns)
           : TurnRows<Turn<true, false>, kToSlices, kStream>(rows, stride, slices, count, columns);
  } else {
    opaque ? TurnRows<Turn<false, true>, kToSlices, kStream>(rows, stride, slices, count, columns)
           : TurnRows<Turn<false, false>, kToSlices, kStream>(rows, stride, slices, count, columns);
  }
}

// TurnRows over a tile, whose pixel (i, k) is tile[i * kTileColumns + k].
template <typename Block, bool kToSlices, typename SlicePixel>
void TurnTile(typename std::conditional<kToSlices, const Pixel, Pixel>::type* tile,
              SlicePixel* const* slices, std::int32_t rows, std::int32_t columns) {
  TurnRows<Block, kToSlices>(tile, sizeof(Pixel) * kTileColumns, slices, rows, columns);
}

}  // namespace quarvel
