// Whole bands of file rows to and from the column store. The reader and the
// writer move rows this way instead of one row per codec call: a single row
// touches one pixel in each of `width` columns, each a whole column apart in
// memory, while a band of rows moves a run of whole cache lines per column.
//
// Inside a band the pixels pass through a tile of kTileColumns columns that
// stays in the first-level cache: file rows are converted into the tile's
// rows (or out of them) one contiguous run at a time, and the tile is turned
// to or from the column slices in 4 x 4 blocks. The walk itself (WalkTiles,
// over rows given by address) also moves a caller's row-major pixel buffer
// (bmpio/PixelBuffers.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <quarvel/BmpImage.h>

#include "bmpio/PixelKernels.h"

namespace quarvel {

constexpr std::int32_t kMostBandRows = 32;

// Rows per band for rows of `rowSize` bytes: at most kMostBandRows, and few
// enough for the band to stay in the second-level cache; at least 1.
std::int32_t BandRows(std::int64_t rowSize);

// Asks for the lines of the slice of column x, rows top .. top + count - 1,
// while the tile before it is worked on: columns lie a whole column apart, a
// stride the hardware prefetchers do not follow. A macro, not a function: a
// function whose only effect is a prefetch counts as having none, and the
// compiler drops calls to it. QUARVEL_PREFETCH_SLICE_INTO asks for them with
// a locality (__builtin_prefetch's third argument: 3 into every cache
// level, 1 the outer ones only).
#if defined(__GNUC__) || defined(__clang__)
#define QUARVEL_PREFETCH_SLICE_INTO(image, x, top, count, locality) \
  do {                                                              \
    if ((x) < (image).Width()) {                                    \
      const Pixel* slice_ = (image).Column(x) + (top);              \
      for (std::int32_t line_ = 0; line_ < (count); line_ += 16) {  \
        __builtin_prefetch(slice_ + line_, 0, locality);            \
      }                                                             \
      __builtin_prefetch(slice_ + (count)-1, 0, locality);          \
    }                                                               \
  } while (false)
#else
#define QUARVEL_PREFETCH_SLICE_INTO(image, x, top, count, locality) \
  ((void)(image), (void)(x), (void)(top), (void)(count))
#endif
#define QUARVEL_PREFETCH_SLICE(image, x, top, count) \
  QUARVEL_PREFETCH_SLICE_INTO(image, x, top, count, 3)

// Rows of one form (file rows, or the RLE source's index rows) held one
// after the other, `rowSize` bytes apart: band row k is image row firstY - k
// (rows stored bottom-up) or firstY + k (top-down). A row wider than the
// reader's band comes as pieces: one row's columns firstX .. firstX +
// columns - 1, `rowSize` bytes from the byte of column firstX on (the last
// piece of a row runs to the row's end, pad bytes included). Whole rows have
// firstX 0 and columns 0.
struct RowBand {
  std::uint8_t* rows;
  std::size_t rowSize;
  std::int32_t count;
  std::int32_t firstY;
  bool topDown;
  std::int32_t firstX = 0;
  std::int32_t columns = 0;

  bool Piece() const { return columns != 0; }
};

// Rows held in memory by address: image row top + i starts at
// first + i * step bytes (step below 0 for rows stored bottom-up). The rows
// hold columns firstX .. endX - 1 (endX -1: to the image's right edge),
// column firstX at their first byte.
struct RowsAt {
  std::uint8_t* first;
  std::ptrdiff_t step;
  std::int32_t top;
  std::int32_t count;
  std::int32_t firstX = 0;
  std::int32_t endX = -1;
};

// The one walk between a run of image rows and the column store: pieces of
// at most `pieceRows` rows, top to bottom, each cut into tiles of
// kTileColumns columns from column firstX to endX - 1 (-1: the right edge),
// left to right. visit(top, rows, x0, columns, slices) gets slices[k] =
// image.Column(x0 + k) + top. Reading a const image with kAskAhead, the
// slices of the next tile are asked for while this one is worked on (a visit
// that asks for them itself, a few columns at a time, passes false).
template <bool kAskAhead = true, typename Image, typename Visit>
void WalkTiles(Image& image, std::int32_t top, std::int32_t count, Visit&& visit,
               std::int32_t pieceRows = kMostBandRows, std::int32_t firstX = 0,
               std::int32_t endX = -1) {
  constexpr bool kReading = std::is_const<Image>::value;
  typename std::conditional<kReading, const Pixel, Pixel>::type* slices[kTileColumns];
  const std::int32_t width = endX < 0 ? image.Width() : endX;
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t rows = std::min(count - done, pieceRows);
    const std::int32_t y = top + done;
    for (std::int32_t x0 = firstX; x0 < width; x0 += kTileColumns) {
      const std::int32_t columns = std::min(kTileColumns, width - x0);
      for (std::int32_t k = 0; k < columns; ++k) {
        if constexpr (kReading && kAskAhead) {
          QUARVEL_PREFETCH_SLICE(image, x0 + kTileColumns + k, y, rows);
        }
        slices[k] = image.Column(x0 + k) + y;
      }
      visit(y, rows, x0, columns, slices);
    }
    done += rows;
  }
}

// Fills the image rows of `at`. `loadRow(row, x0, columns, pixels)` decodes
// the `columns` pixels of the row at `row` that start at column x0 of what
// the row holds (a multiple of kTileColumns) into `pixels`. With kKeepAlpha only blue, green
// and red are stored and each pixel keeps its alpha.
//
// A tile is filled row by row and then turned into the column slices in 4 x 4
// blocks, so that each column slice is written a whole run at a time.
template <bool kKeepAlpha = false, typename LoadRow>
void LoadTiles(BmpImage& image, const RowsAt& at, LoadRow loadRow) {
  Pixel tile[kTileColumns * kMostBandRows];
  const PixelKernels& kernels = Kernels();
  WalkTiles(
      image, at.top, at.count,
      [&tile, &kernels, at, loadRow](std::int32_t top, std::int32_t rows, std::int32_t x0,
                                     std::int32_t columns, Pixel* const* slices) {
        // Tile row i holds image row top + i, from column x0 on.
        const std::uint8_t* row = at.first + (top - at.top) * at.step;
        for (std::int32_t i = 0; i < rows; ++i, row += at.step) {
          loadRow(row, x0 - at.firstX, columns, tile + i * kTileColumns);
        }
        if constexpr (kKeepAlpha) {
          for (std::int32_t k = 0; k < columns; ++k) {
            for (std::int32_t i = 0; i < rows; ++i) {
              const Pixel& from = tile[i * kTileColumns + k];
              slices[k][i] = Pixel{from.blue, from.green, from.red, slices[k][i].alpha};
            }
          }
        } else {
          kernels.tileToSlices(tile, slices, rows, columns);
        }
      },
      kMostBandRows, at.firstX, at.endX);
  kernels.finishStores();
}

// Builds the rows of `at` from the image. `storeRow(row, x0, pixels,
// columns)` writes the `columns` pixels that start at column x0 (a multiple
// of kTileColumns) into the row at `row`; bytes past a row's pixels are
// never touched.
template <typename StoreRow>
void StoreTiles(const BmpImage& image, const RowsAt& at, StoreRow storeRow) {
  Pixel tile[kTileColumns * kMostBandRows];
  const PixelKernels& kernels = Kernels();
  WalkTiles(image, at.top, at.count,
            [&tile, &kernels, at, storeRow](std::int32_t top, std::int32_t rows, std::int32_t x0,
                                            std::int32_t columns, const Pixel* const* slices) {
              // Tile row i holds image row top + i, from column x0 on.
              kernels.slicesToTile(slices, tile, rows, columns);
              std::uint8_t* row = at.first + (top - at.top) * at.step;
              for (std::int32_t i = 0; i < rows; ++i, row += at.step) {
                storeRow(row, x0, tile + i * kTileColumns, columns);
              }
            });
}

// The rows of `band`, band row k being image row firstY - k (bottom-up) or
// firstY + k (top-down).
inline RowsAt BandRowsAt(const RowBand& band) {
  const auto step = static_cast<std::ptrdiff_t>(band.rowSize);
  const std::int32_t endX = band.Piece() ? band.firstX + band.columns : -1;
  if (band.topDown || band.count < 1) {
    return RowsAt{band.rows, step, band.firstY, band.count, band.firstX, endX};
  }
  return RowsAt{band.rows + (band.count - 1) * step,
                -step,
                band.firstY - band.count + 1,
                band.count,
                band.firstX,
                endX};
}

// Fills the image rows of `band`; loadRow and kKeepAlpha as for LoadTiles.
template <bool kKeepAlpha = false, typename LoadRow>
void DecodeTiles(BmpImage& image, const RowBand& band, LoadRow loadRow) {
  LoadTiles<kKeepAlpha>(image, BandRowsAt(band), loadRow);
}

// Builds `count` file rows of `band` from image rows `firstY`, `firstY` - 1,
// ...; storeRow as for StoreTiles, so the pad bytes of the rows are never
// touched.
template <typename StoreRow>
void EncodeTiles(const BmpImage& image, std::uint8_t* band, std::size_t rowSize, std::int32_t count,
                 std::int32_t firstY, StoreRow storeRow) {
  StoreTiles(image, BandRowsAt(RowBand{band, rowSize, count, firstY, false}), storeRow);
}

// Sets image rows first .. last (inclusive) to `fill`.
void FillRows(BmpImage& image, std::int32_t first, std::int32_t last, Pixel fill);

}  // namespace quarvel
