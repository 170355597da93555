#include "checker/RowPainters.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bmpio/NearestPaletteIndex.h"
#include "checker/CheckerPattern.h"

namespace quarvel {
namespace {

constexpr std::uint8_t kBothSquares = kFirstSquares | kSecondSquares;

// The colour a pixel of colour `colour` has once painted.
Pixel Painted(Pixel colour) {
  return Pixel{0, 0, colour.red, colour.alpha};
}

// 1, 4 and 8 bits work on indices: an unpainted index becomes the first
// index of the same colour, a painted one the nearest index of its painted
// colour, both as the writer's palette search finds them. A byte of
// indices goes through one table, by the byte and by which of its pixels
// are painted.
template <int kBits>
class IndexedPainter final : public RowPainter {
 public:
  static constexpr int kPerByte = 8 / kBits;
  static constexpr unsigned kIndexMask = (1u << kBits) - 1;
  static constexpr unsigned kMasks = 1u << kPerByte;  // painted-pixel masks of a byte
  // The painted pixels repeat every 40 columns from column 40 on; 40 bytes
  // hold a whole number of such periods at every indexed depth, and make an
  // inner loop long enough to run at full speed.
  static constexpr std::int32_t kPeriodBytes = 40;
  static_assert(kPeriodBytes * kPerByte % kCheckerGrid == 0, "whole periods");

  IndexedPainter(std::int32_t imageWidth, std::size_t paddedRowSize, const Pixel* palette)
      : RowPainter(kBits, imageWidth, paddedRowSize) {
    std::copy(palette, palette + (1 << kBits), entries);
    std::uint8_t keep[1 << kBits];
    std::uint8_t paint[1 << kBits];
    for (std::int32_t index = 0; index < (1 << kBits); ++index) {
      keep[index] = Nearest(entries[index]);
      paint[index] = Nearest(Painted(entries[index]));
    }
    SetFill(kWhite);
    for (unsigned mask = 0; mask < kMasks; ++mask) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned out = 0;
        for (int position = 0; position < kPerByte; ++position) {
          const int shift = (kPerByte - 1 - position) * kBits;
          const unsigned index = (byte >> shift) & kIndexMask;
          const bool painted = ((mask >> (kPerByte - 1 - position)) & 1u) != 0;
          out |= static_cast<unsigned>(painted ? paint[index] : keep[index]) << shift;
        }
        table[mask * 256 + byte] = static_cast<std::uint8_t>(out);
      }
    }
    // The painted pixels of each byte, for each row set: exact for the
    // first two periods, which the columns repeat from the second one on;
    // the byte of the last column is worked out on its own.
    const auto lastByte = static_cast<std::int32_t>(dataBytes - 1);
    for (std::uint8_t rowSet = 0; rowSet <= kBothSquares; ++rowSet) {
      for (std::int32_t j = 0; j < 2 * kPeriodBytes; ++j) {
        periodMasks[rowSet][j] = MaskOf(j, rowSet, false);
      }
      lastMasks[rowSet] = MaskOf(lastByte, rowSet, true);
      for (int block = 0; block < 2; ++block) {
        Stretches& list = stretches[rowSet][block];
        for (std::int32_t j = 0; j < kPeriodBytes; ++j) {
          const std::uint8_t mask = periodMasks[rowSet][block * kPeriodBytes + j];
          if (list.count > 0 && list.masks[list.count - 1] == mask) {
            ++list.lengths[list.count - 1];
          } else {
            list.masks[list.count] = mask;
            list.lengths[list.count] = 1;
            ++list.count;
          }
        }
      }
    }
  }

  void PaintPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns,
                  std::uint8_t rowSet) override {
    if constexpr (kBits == 1) {
      // Eight pixels a byte: stretches would be a byte or two long, so each
      // byte takes its painted-pixel mask instead.
      const std::uint8_t* lookup = table;
      Transform(bytes, firstX, columns, rowSet,
                [lookup](unsigned mask, unsigned byte) { return lookup[(mask << 8) | byte]; });
      return;
    }
    // Runs of bytes with the same painted pixels go through one 256-entry
    // part of the table each: no mask is looked at per byte.
    const auto count = static_cast<std::size_t>(RowDataBytes(kBits, columns));
    const bool endsRow = firstX + columns == width;
    const std::uint8_t lastIn = bytes[count - 1];
    constexpr auto kPeriod = static_cast<std::size_t>(kPeriodBytes);
    std::size_t j = 0;
    if (firstX == 0) {
      MapStretches(bytes, std::min(count, kPeriod), stretches[rowSet][0]);
      j = kPeriod;
    }
    for (; j + kPeriod <= count; j += kPeriod) {
      MapStretches(bytes + j, kPeriod, stretches[rowSet][1]);
    }
    if (j < count) MapStretches(bytes + j, count - j, stretches[rowSet][1]);
    if (endsRow) {
      // The byte of the last column by its own rule; bits past the last
      // pixel are zero, as the writer leaves them.
      bytes[count - 1] = table[256 * lastMasks[rowSet] + lastIn];
      ClearTail(bytes, firstX, columns);
    }
  }

  void FillPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns, Pixel fill,
                 std::uint8_t rowSet) override {
    if (fill != fillColour) SetFill(fill);
    const std::uint8_t* fills = fillBytes;
    Transform(bytes, firstX, columns, rowSet,
              [fills](unsigned mask, unsigned) { return fills[mask]; });
  }

 private:
  std::uint8_t Nearest(Pixel colour) const {
    return NearestPaletteIndex(entries, 1 << kBits, colour);
  }

  // The bytes of a row of `fill`, by their painted-pixel masks.
  void SetFill(Pixel fill) {
    fillColour = fill;
    const std::uint8_t keep = Nearest(fill);
    const std::uint8_t paint = Nearest(Painted(fill));
    for (unsigned mask = 0; mask < kMasks; ++mask) {
      unsigned byte = 0;
      for (int position = 0; position < kPerByte; ++position) {
        const bool painted = ((mask >> (kPerByte - 1 - position)) & 1u) != 0;
        byte |= static_cast<unsigned>(painted ? paint : keep)
                << ((kPerByte - 1 - position) * kBits);
      }
      fillBytes[mask] = static_cast<std::uint8_t>(byte);
    }
  }

  // Bit (kPerByte - 1 - position) set when pixel `position` of byte j is
  // painted; `exact` also for the last column, which follows its own rule.
  std::uint8_t MaskOf(std::int32_t j, std::uint8_t rowSet, bool exact) const {
    unsigned mask = 0;
    for (int position = 0; position < kPerByte; ++position) {
      const std::int64_t x = static_cast<std::int64_t>(j) * kPerByte + position;
      if (x >= width) break;
      const auto column = static_cast<std::int32_t>(x);
      const std::uint8_t sets = exact ? CheckerSquareSetAt(column, width)
                                      : CheckerSquareSetAt(column, std::max(width, column + 2));
      if ((sets & rowSet) != 0) mask |= 1u << (kPerByte - 1 - position);
    }
    return static_cast<std::uint8_t>(mask);
  }

  // Bytes of the same painted pixels, one stretch after the other.
  struct Stretches {
    std::int32_t count = 0;
    std::uint8_t masks[kPeriodBytes];
    std::uint8_t lengths[kPeriodBytes];
  };

  // The first `bytes` bytes of `row` through the stretches' tables.
  void MapStretches(std::uint8_t* row, std::size_t bytes, const Stretches& list) const {
    std::size_t j = 0;
    for (std::int32_t k = 0; k < list.count && j < bytes; ++k) {
      const std::uint8_t* part = table + 256 * list.masks[k];
      const std::size_t end = std::min(bytes, j + list.lengths[k]);
      for (; j < end; ++j) row[j] = part[row[j]];
    }
  }

  // Every data byte of the piece becomes map(mask, byte), by its
  // painted-pixel mask and its own value. The masks repeat every period
  // from the second one on, and a piece past the first starts on a period.
  template <typename Map>
  void Transform(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns,
                 std::uint8_t rowSet, Map map) {
    const std::uint8_t* masks = periodMasks[rowSet];
    const auto count = static_cast<std::size_t>(RowDataBytes(kBits, columns));
    const std::uint8_t lastIn = bytes[count - 1];
    constexpr auto kPeriod = static_cast<std::size_t>(kPeriodBytes);
    std::size_t j = 0;
    if (firstX == 0) {
      for (; j < count && j < 2 * kPeriod; ++j) bytes[j] = map(masks[j], bytes[j]);
    }
    const std::uint8_t* repeating = masks + kPeriod;
    for (; j + kPeriod <= count; j += kPeriod) {
      for (std::size_t k = 0; k < kPeriod; ++k) bytes[j + k] = map(repeating[k], bytes[j + k]);
    }
    for (std::size_t k = 0; j < count; ++j, ++k) bytes[j] = map(repeating[k], bytes[j]);
    if (firstX + columns == width) {
      bytes[count - 1] = map(lastMasks[rowSet], lastIn);
      ClearTail(bytes, firstX, columns);
    }
  }

  Pixel entries[1 << kBits];
  std::uint8_t table[kMasks * 256];
  Pixel fillColour;
  std::uint8_t fillBytes[kMasks];
  std::uint8_t periodMasks[kBothSquares + 1][2 * kPeriodBytes];
  std::uint8_t lastMasks[kBothSquares + 1];
  Stretches stretches[kBothSquares + 1][2];  // the first 40 bytes, then the repeating 40
};

// A file word (two bytes, low first) as the host loads those two bytes.
std::uint16_t InHostOrder(std::uint16_t word) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF),
                                 static_cast<std::uint8_t>(word >> 8)};
  std::uint16_t loaded = 0;
  std::memcpy(&loaded, bytes, sizeof loaded);
  return loaded;
}

// 16 bits: each word through one of two tables of all 65536, unpainted and
// painted. The tables are indexed by, and hold, words as the host loads
// them, so that a word moves with one load and one store on any host.
class SixteenBitPainter final : public RowPainter {
 public:
  SixteenBitPainter(std::int32_t imageWidth, std::size_t paddedRowSize,
                    const SixteenBitMasks& masks)
      : RowPainter(16, imageWidth, paddedRowSize) {
    const SixteenBitWordDecoder decoder(masks);
    for (std::uint32_t word = 0; word < 65536; ++word) {
      const Pixel pixel = decoder.Decode(static_cast<std::uint16_t>(word));
      const std::uint16_t loaded = InHostOrder(static_cast<std::uint16_t>(word));
      keep[loaded] = InHostOrder(EncodeSixteenBitWord(pixel));
      paint[loaded] = InHostOrder(EncodeSixteenBitWord(Painted(pixel)));
    }
  }

  void PaintPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns,
                  std::uint8_t rowSet) override {
    // Word k of the piece is column firstX + k.
    const std::int32_t end = firstX + columns;
    std::int32_t x = firstX;
    ForEachPaintedRunIn(rowSet, width, firstX, end,
                        [&](std::int32_t runFirst, std::int32_t runEnd) {
                          MapWords(bytes, x - firstX, runFirst - firstX, keep);
                          MapWords(bytes, runFirst - firstX, runEnd - firstX, paint);
                          x = runEnd;
                        });
    MapWords(bytes, x - firstX, columns, keep);
    ClearTail(bytes, firstX, columns);
  }

  void FillPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns, Pixel fill,
                 std::uint8_t rowSet) override {
    const std::uint16_t plain = EncodeSixteenBitWord(fill);
    const std::uint16_t painted = EncodeSixteenBitWord(Painted(fill));
    const std::int32_t end = firstX + columns;
    std::int32_t x = firstX;
    ForEachPaintedRunIn(rowSet, width, firstX, end,
                        [&](std::int32_t runFirst, std::int32_t runEnd) {
                          for (; x < runFirst; ++x) StoreSixteenBitWord(bytes, x - firstX, plain);
                          for (; x < runEnd; ++x) StoreSixteenBitWord(bytes, x - firstX, painted);
                        });
    for (; x < end; ++x) StoreSixteenBitWord(bytes, x - firstX, plain);
    ClearTail(bytes, firstX, columns);
  }

 private:
  // Words first .. end - 1 of `bytes` through `words`.
  static void MapWords(std::uint8_t* bytes, std::int32_t first, std::int32_t end,
                       const std::uint16_t* words) {
    std::uint8_t* at = bytes + 2 * static_cast<std::size_t>(first);
    for (std::int32_t k = first; k < end; ++k, at += 2) {
      std::uint16_t word = 0;
      std::memcpy(&word, at, sizeof word);
      word = words[word];
      std::memcpy(at, &word, sizeof word);
    }
  }

  std::uint16_t keep[65536];
  std::uint16_t paint[65536];
};

// 24 and 32 bits work on the bytes: a painted pixel's blue and green bytes
// become 0. From column 40 on, every column but the last is painted or not
// by its place in the 40-column grid, so a row is ANDed with one period of
// byte masks after the other, a loop the compiler turns into whole vector
// registers; the first 40 columns have masks of their own, and the last
// column follows its own rule.
template <int kBytesPerPixel>
class DirectPainter final : public RowPainter {
 public:
  static constexpr std::size_t kPeriodBytes = std::size_t{kCheckerGrid} * kBytesPerPixel;

  DirectPainter(std::int32_t imageWidth, std::size_t paddedRowSize)
      : RowPainter(8 * kBytesPerPixel, imageWidth, paddedRowSize) {
    for (std::uint8_t rowSet = 0; rowSet <= kBothSquares; ++rowSet) {
      for (std::int32_t x = 0; x < 2 * kCheckerGrid; ++x) {
        // Any size past the second period gives the grid's own sets.
        const bool painted = (CheckerSquareSetAt(x, 3 * kCheckerGrid) & rowSet) != 0;
        for (int channel = 0; channel < kBytesPerPixel; ++channel) {
          periodMasks[rowSet][static_cast<std::size_t>(x) * kBytesPerPixel + channel] =
              painted && channel < 2 ? 0x00 : 0xFF;
        }
      }
    }
  }

  void PaintPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns,
                  std::uint8_t rowSet) override {
    const bool endsRow = firstX + columns == width;
    const std::int32_t onGrid = endsRow ? columns - 1 : columns;
    const std::uint8_t* first = periodMasks[rowSet];
    const std::uint8_t* mask = first + kPeriodBytes;
    const std::size_t count = static_cast<std::size_t>(onGrid) * kBytesPerPixel;
    const std::size_t start = static_cast<std::size_t>(firstX) * kBytesPerPixel;
    std::size_t j = 0;
    for (; j < count && start + j < kPeriodBytes; ++j) bytes[j] &= first[start + j];
    // Up to the next whole period, where the piece starts inside one.
    std::size_t i = (start + j) % kPeriodBytes;
    if (i != 0) {
      for (; j < count && i < kPeriodBytes; ++j, ++i) bytes[j] &= mask[i];
    }
    for (; j + kPeriodBytes <= count; j += kPeriodBytes) {
      for (std::size_t k = 0; k < kPeriodBytes; ++k) bytes[j + k] &= mask[k];
    }
    for (std::size_t k = 0; j < count; ++j, ++k) bytes[j] &= mask[k];
    if (endsRow) {
      if ((CheckerSquareSetAt(width - 1, width) & rowSet) != 0) {
        bytes[count] = 0;
        bytes[count + 1] = 0;
      }
      ClearTail(bytes, firstX, columns);
    }
  }

  void FillPiece(std::uint8_t* bytes, std::int32_t firstX, std::int32_t columns, Pixel fill,
                 std::uint8_t rowSet) override {
    const std::uint8_t channels[4] = {fill.blue, fill.green, fill.red, fill.alpha};
    const std::size_t count = static_cast<std::size_t>(columns) * kBytesPerPixel;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = channels[i % kBytesPerPixel];
    PaintPiece(bytes, firstX, columns, rowSet);
  }

 private:
  std::uint8_t periodMasks[kBothSquares + 1][2 * kPeriodBytes];  // the first period, then any
};

}  // namespace

std::unique_ptr<RowPainter> MakeRowPainter(std::int32_t depth, std::int32_t width,
                                           std::size_t rowSize, const Pixel* palette,
                                           const SixteenBitMasks& masks) {
  switch (depth) {
    case 1:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             IndexedPainter<1>(width, rowSize, palette));
    case 4:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             IndexedPainter<4>(width, rowSize, palette));
    case 8:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             IndexedPainter<8>(width, rowSize, palette));
    case 16:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             SixteenBitPainter(width, rowSize, masks));
    case 24:
      return std::unique_ptr<RowPainter>(new (std::nothrow) DirectPainter<3>(width, rowSize));
    case 32:
      return std::unique_ptr<RowPainter>(new (std::nothrow) DirectPainter<4>(width, rowSize));
    default:
      return nullptr;
  }
}

}  // namespace quarvel
