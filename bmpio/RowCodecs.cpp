// The row codecs at 1, 4, 8, 24 and 32 bits: whole bands of rows for the
// reader and the writer, and the single-row codecs of BmpImage, which go
// through the same tile loops as a band of one row.
#include "bmpio/RowCodecs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <quarvel/BmpImage.h>

#include "bmpio/BandTransfer.h"
#include "bmpio/NearestIndexCache.h"
#include "bmpio/SixteenBit.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

// Pixels packed `perByte` to a byte fit a row of `length` bytes. 64-bit so
// that a large length cannot overflow the product.
bool RowHolds(std::int32_t width, std::int32_t length, std::int64_t perByte) {
  return width <= perByte * length;
}

// At 1 and 4 bits the leftmost pixel sits in the most significant bits.
// Indices at or past the image's own palette size (all of them at depths
// without a palette) read as white, as PaletteEntry gives them.
template <int kBits>
void DecodeIndexedBand(BmpImage& image, const RowBand& band) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kMask = (1u << kBits) - 1;
  Pixel colours[1 << kBits];
  for (std::int32_t index = 0; index < (1 << kBits); ++index) {
    colours[index] = image.PaletteEntry(index);
  }
  // Tiles start at multiples of kTileColumns, so at whole bytes.
  DecodeTiles(
      image, band,
      [&colours](const std::uint8_t* row, std::int32_t x0, std::int32_t columns, Pixel* pixels) {
        const std::uint8_t* source = row + x0 / kPerByte;
        const std::int32_t whole = columns / kPerByte * kPerByte;
        for (std::int32_t k = 0; k < whole; k += kPerByte, ++source) {
          for (int position = 0; position < kPerByte; ++position) {
            pixels[k + position] =
                colours[(*source >> ((kPerByte - 1 - position) * kBits)) & kMask];
          }
        }
        for (std::int32_t k = whole; k < columns; ++k) {
          pixels[k] = colours[(*source >> ((kPerByte - 1 - (k - whole)) * kBits)) & kMask];
        }
      });
}

// Every data byte is stored whole, so nothing of an earlier row survives in
// it; a group cut short by the end of the row leaves its low bits zero.
// Tiles start at multiples of kTileColumns, so their groups start whole.
template <int kBits, typename IndexOf>
void EncodeIndexedBand(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                       std::int32_t count, std::int32_t firstY, IndexOf& indexOf) {
  constexpr int kPerByte = 8 / kBits;
  EncodeTiles(
      image, band, rowSize, count, firstY,
      [&indexOf](std::uint8_t* row, std::int32_t x0, const Pixel* pixels, std::int32_t columns) {
        std::uint8_t* target = row + x0 / kPerByte;
        const std::int32_t whole = columns / kPerByte * kPerByte;
        for (std::int32_t k = 0; k < whole; k += kPerByte) {
          unsigned byte = 0;
          for (int position = 0; position < kPerByte; ++position) {
            byte |= static_cast<unsigned>(indexOf(pixels[k + position]))
                    << ((kPerByte - 1 - position) * kBits);
          }
          *target++ = static_cast<std::uint8_t>(byte);
        }
        if (whole < columns) {
          unsigned byte = 0;
          for (std::int32_t k = whole; k < columns; ++k) {
            byte |= static_cast<unsigned>(indexOf(pixels[k]))
                    << ((kPerByte - 1 - (k - whole)) * kBits);
          }
          *target = static_cast<std::uint8_t>(byte);
        }
      });
}

// A pixel's bytes are blue, green, red, alpha in memory as in the file. Each
// 24-bit pixel the widening kernel leaves is read as four bytes, one load instead of
// three, and its fourth byte cleared; the row's last pixel is read as three,
// since the row may end with it.
template <bool kKeepAlpha>
void DecodeBand24(BmpImage& image, const RowBand& band) {
  const std::int32_t width = band.Piece() ? band.columns : image.Width();
  const auto widen = Kernels().widen24;
  const std::size_t rowSize = band.rowSize;
  DecodeTiles<kKeepAlpha>(image, band,
                          [width, rowSize, widen](const std::uint8_t* row, std::int32_t x0,
                                                  std::int32_t columns, Pixel* pixels) {
                            const std::size_t start = 3 * static_cast<std::size_t>(x0);
                            std::int32_t k = widen(row + start, rowSize - start, columns, pixels);
                            const std::uint8_t* source =
                                row + start + 3 * static_cast<std::size_t>(k);
                            const std::int32_t whole = x0 + columns < width ? columns : columns - 1;
                            for (; k < whole; ++k, source += 3) {
                              std::memcpy(pixels + k, source, sizeof(Pixel));
                              pixels[k].alpha = 0;
                            }
                            if (whole < columns) {
                              pixels[whole] = Pixel{source[0], source[1], source[2], 0};
                            }
                          });
}

void DecodeBand32(BmpImage& image, const RowBand& band) {
  DecodeTiles(image, band,
              [](const std::uint8_t* row, std::int32_t x0, std::int32_t columns, Pixel* pixels) {
                std::memcpy(pixels, row + 4 * static_cast<std::size_t>(x0),
                            sizeof(Pixel) * static_cast<std::size_t>(columns));
              });
}

// A pixel's bytes are blue, green, red, alpha in memory as in the file, so a
// 32-bit row is the pixels as they are.
void EncodeBand32(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) {
  EncodeTiles(image, band, rowSize, count, firstY,
              [](std::uint8_t* row, std::int32_t x0, const Pixel* pixels, std::int32_t columns) {
                std::memcpy(row + 4 * static_cast<std::size_t>(x0), pixels,
                            sizeof(Pixel) * static_cast<std::size_t>(columns));
              });
}

// A 24-bit row takes each pixel's first three bytes. Those the narrowing
// kernel leaves are written as four, the next pixel overwriting the fourth;
// the last pixel of a tile row is written as three, since the byte after it
// belongs to the pad, or to a row already written.
void EncodeBand24(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) {
  const std::size_t dataBytes = 3 * static_cast<std::size_t>(image.Width());
  const auto narrow = Kernels().narrow24;
  EncodeTiles(image, band, rowSize, count, firstY,
              [dataBytes, narrow](std::uint8_t* row, std::int32_t x0, const Pixel* pixels,
                                  std::int32_t columns) {
                const std::size_t start = 3 * static_cast<std::size_t>(x0);
                std::uint8_t* target = row + start;
                std::int32_t k = narrow(pixels, columns, dataBytes - start, target);
                for (target += 3 * static_cast<std::size_t>(k); k + 1 < columns; ++k, target += 3) {
                  std::memcpy(target, pixels + k, sizeof(Pixel));
                }
                std::memcpy(target, pixels + columns - 1, 3);
              });
}

// The row codecs search the palette per pixel: a single row gains little from
// remembering colours.
struct DirectIndex {
  const BmpImage& image;
  std::uint8_t operator()(Pixel colour) const { return image.NearestPaletteIndex(colour); }
};

// A single row as a band: the decoders only read it.
RowBand OneRow(const std::uint8_t* row, std::int32_t length, std::int32_t y) {
  return RowBand{const_cast<std::uint8_t*>(row), static_cast<std::size_t>(length), 1, y, false};
}

template <int kBits>
bool DecodeIndexedRow(BmpImage& image, const std::uint8_t* row, std::int32_t length,
                      std::int32_t y) {
  if (y < 0 || y >= image.Height() || !RowHolds(image.Width(), length, 8 / kBits)) {
    return false;
  }
  DecodeIndexedBand<kBits>(image, OneRow(row, length, y));
  return true;
}

template <int kBits>
bool EncodeIndexedRow(const BmpImage& image, std::uint8_t* row, std::int32_t length,
                      std::int32_t y) {
  if (y < 0 || y >= image.Height() || !RowHolds(image.Width(), length, 8 / kBits)) {
    return false;
  }
  DirectIndex indexOf{image};
  EncodeIndexedBand<kBits>(image, row, static_cast<std::size_t>(length), 1, y, indexOf);
  return true;
}

// The 24- and 32-bit codecs' test: `bytes` per pixel fit the row.
bool DirectRowFits(const BmpImage& image, std::int32_t bytes, std::int32_t length, std::int32_t y) {
  return y >= 0 && y < image.Height() && static_cast<std::int64_t>(bytes) * image.Width() <= length;
}

}  // namespace

std::int32_t BandRows(std::int64_t rowSize) {
  constexpr std::int64_t kBandBytes = std::int64_t{512} << 10;
  if (rowSize <= 0 || rowSize >= kBandBytes) {
    return 1;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(kMostBandRows, kBandBytes / rowSize));
}

void FillRows(BmpImage& image, std::int32_t first, std::int32_t last, Pixel fill) {
  if (first > last) {
    return;
  }
  for (std::int32_t x = 0; x < image.Width(); ++x) {
    std::fill(image.Column(x) + first, image.Column(x) + last + 1, fill);
  }
}

namespace {

template <int kBits>
class IndexedDecoder final : public RowDecoder {
 public:
  void DecodeRows(BmpImage& image, const RowBand& band) override {
    DecodeIndexedBand<kBits>(image, band);
  }
};

class Decoder24 final : public RowDecoder {
 public:
  void DecodeRows(BmpImage& image, const RowBand& band) override {
    DecodeBand24<false>(image, band);
  }
};

class Decoder32 final : public RowDecoder {
 public:
  void DecodeRows(BmpImage& image, const RowBand& band) override { DecodeBand32(image, band); }
};

// Lives for one save, so the palette cannot change under its cache.
template <int kBits>
class IndexedEncoder final : public RowEncoder {
 public:
  explicit IndexedEncoder(const BmpImage& image) : cache(image) {}
  void EncodeRows(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) override {
    auto indexOf = [this](Pixel colour) { return cache.Index(colour); };
    EncodeIndexedBand<kBits>(image, band, rowSize, count, firstY, indexOf);
  }

 private:
  NearestIndexCache cache;
};

class Encoder24 final : public RowEncoder {
 public:
  void EncodeRows(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) override {
    EncodeBand24(image, band, rowSize, count, firstY);
  }
};

class Encoder32 final : public RowEncoder {
 public:
  void EncodeRows(const BmpImage& image, std::uint8_t* band, std::size_t rowSize,
                  std::int32_t count, std::int32_t firstY) override {
    EncodeBand32(image, band, rowSize, count, firstY);
  }
};

}  // namespace

std::unique_ptr<RowDecoder> MakeRowDecoder(const BmpImage& image, const RowFormat& format) {
  const bool manyPixels =
      PixelCount(image.Width(), image.Height()) >= kSixteenBitWordTableMinimumPixels;
  switch (format.form) {
    case RowForm::kSixteenBitWords:
      return MakeSixteenBitDecoder(format.sixteenBit, manyPixels);
    case RowForm::kBitFields:
      return MakeBitFieldsDecoder(format.masks, format.bits, manyPixels);
    case RowForm::kIndexRows:
      return std::unique_ptr<RowDecoder>(new (std::nothrow) IndexedDecoder<8>);
    case RowForm::kFileRows:
      break;
  }
  switch (format.bits) {
    case 1:
      return std::unique_ptr<RowDecoder>(new (std::nothrow) IndexedDecoder<1>);
    case 4:
      return std::unique_ptr<RowDecoder>(new (std::nothrow) IndexedDecoder<4>);
    case 8:
      return std::unique_ptr<RowDecoder>(new (std::nothrow) IndexedDecoder<8>);
    case 24:
      return std::unique_ptr<RowDecoder>(new (std::nothrow) Decoder24);
    case 32:
      return std::unique_ptr<RowDecoder>(new (std::nothrow) Decoder32);
    default:
      return nullptr;
  }
}

std::unique_ptr<RowEncoder> MakeRowEncoder(const BmpImage& image) {
  // The indexed encoders' caches are 40 KiB: on the heap, not on the small
  // stack of a host's thread.
  switch (image.ColorDepth()) {
    case 1:
      return std::unique_ptr<RowEncoder>(new (std::nothrow) IndexedEncoder<1>(image));
    case 4:
      return std::unique_ptr<RowEncoder>(new (std::nothrow) IndexedEncoder<4>(image));
    case 8:
      return std::unique_ptr<RowEncoder>(new (std::nothrow) IndexedEncoder<8>(image));
    case 16:
      return MakeSixteenBitEncoder();
    case 24:
      return std::unique_ptr<RowEncoder>(new (std::nothrow) Encoder24);
    case 32:
      return std::unique_ptr<RowEncoder>(new (std::nothrow) Encoder32);
    default:
      return nullptr;
  }
}

bool DecodeFileRow(BmpImage& image, std::int32_t depth, const std::uint8_t* row,
                   std::int32_t length, std::int32_t y) {
  switch (depth) {
    case 1:
      return DecodeIndexedRow<1>(image, row, length, y);
    case 4:
      return DecodeIndexedRow<4>(image, row, length, y);
    case 8:
      return DecodeIndexedRow<8>(image, row, length, y);
    case 24:
      // The single-row codec leaves alpha as it was.
      if (!DirectRowFits(image, 3, length, y)) return false;
      DecodeBand24<true>(image, OneRow(row, length, y));
      return true;
    case 32:
      if (!DirectRowFits(image, 4, length, y)) return false;
      DecodeBand32(image, OneRow(row, length, y));
      return true;
    default:
      return false;
  }
}

bool EncodeFileRow(const BmpImage& image, std::int32_t depth, std::uint8_t* row,
                   std::int32_t length, std::int32_t y) {
  switch (depth) {
    case 1:
      return EncodeIndexedRow<1>(image, row, length, y);
    case 4:
      return EncodeIndexedRow<4>(image, row, length, y);
    case 8:
      return EncodeIndexedRow<8>(image, row, length, y);
    case 24:
      if (!DirectRowFits(image, 3, length, y)) return false;
      EncodeBand24(image, row, static_cast<std::size_t>(length), 1, y);
      return true;
    case 32:
      if (!DirectRowFits(image, 4, length, y)) return false;
      EncodeBand32(image, row, static_cast<std::size_t>(length), 1, y);
      return true;
    default:
      return false;
  }
}

}  // namespace quarvel
