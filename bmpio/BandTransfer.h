// Whole bands of file rows to and from the column store. The reader and the
// writer move rows this way instead of one row per codec call: a single row
// touches one pixel in each of `width` columns, each a whole column apart in
// memory, while a band of rows moves a run of whole cache lines per column.
//
// Inside a band the pixels pass through a tile of kTileColumns columns that
// stays in the first-level cache: file rows are converted into the tile's
// rows (or out of them) one contiguous run at a time, and the tile is turned
// to or from the column slices in 4 x 4 blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bmpio/PixelKernels.h"
#include "image/BmpImage.h"

namespace quarvel {

constexpr std::int32_t kMostBandRows = 32;

// Rows per band for rows of `rowSize` bytes: at most kMostBandRows, and few
// enough for the band to stay in the second-level cache; at least 1.
std::int32_t BandRows(std::int64_t rowSize);

// Asks for the lines of the slice of column x, rows top .. top + count - 1,
// while the tile before it is worked on: columns lie a whole column apart, a
// stride the hardware prefetchers do not follow. A macro, not a function: a
// function whose only effect is a prefetch counts as having none, and the
// compiler drops calls to it.
#if defined(__GNUC__) || defined(__clang__)
#define QUARVEL_PREFETCH_SLICE(image, x, top, count)               \
  do {                                                             \
    if ((x) < (image).Width()) {                                   \
      const Pixel* slice_ = (image).Column(x) + (top);             \
      for (std::int32_t line_ = 0; line_ < (count); line_ += 16) { \
        __builtin_prefetch(slice_ + line_);                        \
      }                                                            \
      __builtin_prefetch(slice_ + (count)-1);                      \
    }                                                              \
  } while (false)
#else
#define QUARVEL_PREFETCH_SLICE(image, x, top, count) \
  ((void)(image), (void)(x), (void)(top), (void)(count))
#endif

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

// Fills the image rows of `band` (or the columns of a piece). `loadRow(row,
// x0, columns, pixels)` decodes the `columns` pixels of band row `row` that
// start at column x0 of what the band holds (a multiple of kTileColumns)
// into `pixels`. With kKeepAlpha only blue, green and red are stored and
// each pixel keeps its alpha.
//
// A tile is filled row by row and then turned into the column slices in 4 x 4
// blocks, so that each column slice is written a whole run at a time.
template <bool kKeepAlpha = false, typename LoadRow>
void DecodeTiles(BmpImage& image, const RowBand& band, LoadRow loadRow) {
  Pixel tile[kTileColumns * kMostBandRows];
  Pixel* slices[kTileColumns];
  const std::int32_t firstX = band.firstX;
  const std::int32_t endX = band.Piece() ? band.firstX + band.columns : image.Width();
  const PixelKernels& kernels = Kernels();
  const std::size_t rowSize = band.rowSize;
  for (std::int32_t done = 0; done < band.count;) {
    // A taller band goes through the tile in pieces, in band order.
    const std::int32_t rows = std::min(band.count - done, kMostBandRows);
    const std::uint8_t* piece = band.rows + static_cast<std::size_t>(done) * rowSize;
    const std::int32_t top = band.topDown ? band.firstY + done : band.firstY - done - rows + 1;
    for (std::int32_t x0 = firstX; x0 < endX; x0 += kTileColumns) {
      const std::int32_t columns = std::min(kTileColumns, endX - x0);
      // Tile row i holds image row top + i, from column x0 on.
      for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t k = band.topDown ? i : rows - 1 - i;
        loadRow(piece + static_cast<std::size_t>(k) * rowSize, x0 - firstX, columns,
                tile + i * kTileColumns);
      }
      for (std::int32_t k = 0; k < columns; ++k) slices[k] = image.Column(x0 + k) + top;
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
    }
    done += rows;
  }
  kernels.finishStores();
}

// Builds `count` file rows of `band` from image rows `firstY`, `firstY` - 1,
// ... `storeRow(row, x0, pixels, columns)` writes the `columns` pixels of one
// row that start at column x0 (a multiple of kTileColumns) into file row
// `row`; the pad bytes of the rows are never touched. The column slices of a
// tile are asked for while the tile before it is worked on.
template <typename StoreRow>
void EncodeTiles(const BmpImage& image, std::uint8_t* band, std::size_t rowSize, std::int32_t count,
                 std::int32_t firstY, StoreRow storeRow) {
  Pixel tile[kTileColumns * kMostBandRows];
  const Pixel* slices[kTileColumns];
  const std::int32_t width = image.Width();
  const PixelKernels& kernels = Kernels();
  while (count > 0) {
    const std::int32_t rows = std::min(count, kMostBandRows);
    const std::int32_t top = firstY - rows + 1;
    for (std::int32_t x0 = 0; x0 < width; x0 += kTileColumns) {
      const std::int32_t columns = std::min(kTileColumns, width - x0);
      for (std::int32_t k = 0; k < columns; ++k) {
        QUARVEL_PREFETCH_SLICE(image, x0 + kTileColumns + k, top, rows);
        slices[k] = image.Column(x0 + k) + top;
      }
      // Tile row i holds image row top + i, from column x0 on.
      kernels.slicesToTile(slices, tile, rows, columns);
      for (std::int32_t i = 0; i < rows; ++i) {
        std::uint8_t* row = band + static_cast<std::size_t>(rows - 1 - i) * rowSize;
        storeRow(row, x0, tile + i * kTileColumns, columns);
      }
    }
    band += static_cast<std::size_t>(rows) * rowSize;
    firstY -= rows;
    count -= rows;
  }
}

// Sets image rows first .. last (inclusive) to `fill`.
void FillRows(BmpImage& image, std::int32_t first, std::int32_t last, Pixel fill);

}  // namespace quarvel
