#include "checker/CheckerStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bmpio/BandTransfer.h"
#include "bmpio/ByteStream.h"
#include "bmpio/ReaderStages.h"
#include "bmpio/SixteenBit.h"
#include "bmpio/WriterLayout.h"
#include "checker/CheckerPattern.h"
#include "image/BmpImage.h"
#include "image/CheckedMath.h"
#include "image/StandardPalettes.h"

namespace quarvel {
namespace {

constexpr std::uint8_t kBothSquares = kFirstSquares | kSecondSquares;

// The colour a pixel of colour `colour` has once painted.
Pixel Painted(Pixel colour) {
  return Pixel{0, 0, colour.red, colour.alpha};
}

// One row's work at one depth, chosen once per file: the file row as it
// arrived becomes the row the writer would have written for the loaded and
// painted image. Rows are worked on in place; the pad bytes end up zero.
class RowPainter {
 public:
  RowPainter(std::int32_t imageWidth, std::size_t paddedRowSize, std::size_t rowDataBytes)
      : width(imageWidth), rowSize(paddedRowSize), dataBytes(rowDataBytes) {}
  virtual ~RowPainter() = default;

  // A whole row of the file, for an image row of row set `rowSet`.
  virtual void PaintRow(std::uint8_t* row, std::uint8_t rowSet) = 0;
  // The row the input ended in, `bytes` of it arrived; the rows after it
  // are then made by MissingRow.
  virtual void CutRow(std::uint8_t* row, std::size_t bytes, std::uint8_t rowSet) {
    (void)bytes;
    MissingRow(row, rowSet);
  }
  // A row the input never reached: white, painted where the pattern says.
  virtual void MissingRow(std::uint8_t* row, std::uint8_t rowSet) = 0;

 protected:
  void ClearPad(std::uint8_t* row) const { std::memset(row + dataBytes, 0, rowSize - dataBytes); }

  const std::int32_t width;
  const std::size_t rowSize;
  const std::size_t dataBytes;
};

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

  IndexedPainter(std::int32_t imageWidth, std::size_t paddedRowSize, const BmpImage& image)
      : RowPainter(imageWidth, paddedRowSize,
                   static_cast<std::size_t>(RowDataBytes(kBits, imageWidth))) {
    std::uint8_t keep[1 << kBits];
    std::uint8_t paint[1 << kBits];
    for (std::int32_t index = 0; index < (1 << kBits); ++index) {
      keep[index] = image.NearestPaletteIndex(image.PaletteEntry(index));
      paint[index] = image.NearestPaletteIndex(Painted(image.PaletteEntry(index)));
    }
    const std::uint8_t whiteKeep = image.NearestPaletteIndex(kWhite);
    const std::uint8_t whitePaint = image.NearestPaletteIndex(Painted(kWhite));
    for (unsigned mask = 0; mask < kMasks; ++mask) {
      unsigned white = 0;
      for (int position = 0; position < kPerByte; ++position) {
        const bool painted = ((mask >> (kPerByte - 1 - position)) & 1u) != 0;
        white |= static_cast<unsigned>(painted ? whitePaint : whiteKeep)
                 << ((kPerByte - 1 - position) * kBits);
      }
      whiteBytes[mask] = static_cast<std::uint8_t>(white);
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

  void PaintRow(std::uint8_t* row, std::uint8_t rowSet) override {
    if constexpr (kBits == 1) {
      // Eight pixels a byte: stretches would be a byte or two long, so each
      // byte takes its painted-pixel mask instead.
      const std::uint8_t* lookup = table;
      Transform(row, rowSet,
                [lookup](unsigned mask, unsigned byte) { return lookup[(mask << 8) | byte]; });
      return;
    }
    // Runs of bytes with the same painted pixels go through one 256-entry
    // part of the table each: no mask is looked at per byte.
    const std::size_t bytes = dataBytes;
    const std::uint8_t lastIn = row[bytes - 1];
    constexpr auto kPeriod = static_cast<std::size_t>(kPeriodBytes);
    MapStretches(row, std::min(bytes, kPeriod), stretches[rowSet][0]);
    std::size_t j = kPeriod;
    for (; j + kPeriod <= bytes; j += kPeriod) MapStretches(row + j, kPeriod, stretches[rowSet][1]);
    if (j < bytes) MapStretches(row + j, bytes - j, stretches[rowSet][1]);
    FinishRow(row, table + 256 * lastMasks[rowSet], lastIn);
  }

  void MissingRow(std::uint8_t* row, std::uint8_t rowSet) override {
    const std::uint8_t* white = whiteBytes;
    Transform(row, rowSet, [white](unsigned mask, unsigned) { return white[mask]; });
  }

 private:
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

  // The byte of the last column by its own rule (`lastIn` is what it held);
  // bits past the last pixel are zero, as the writer leaves them.
  void FinishRow(std::uint8_t* row, const std::uint8_t* lastPart, std::uint8_t lastIn) {
    const std::size_t bytes = dataBytes;
    row[bytes - 1] = lastPart[lastIn];
    const std::int64_t usedBits = (static_cast<std::int64_t>(kBits) * width) % 8;
    if (usedBits != 0) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> usedBits);
    ClearPad(row);
  }

  // Every data byte becomes map(mask, byte), by its painted-pixel mask and
  // its own value. The masks repeat every period from the second one on.
  template <typename Map>
  void Transform(std::uint8_t* row, std::uint8_t rowSet, Map map) {
    const std::uint8_t* masks = periodMasks[rowSet];
    const std::size_t bytes = dataBytes;
    const std::uint8_t lastIn = row[bytes - 1];
    constexpr auto kPeriod = static_cast<std::size_t>(kPeriodBytes);
    std::size_t j = 0;
    for (; j < bytes && j < 2 * kPeriod; ++j) row[j] = map(masks[j], row[j]);
    const std::uint8_t* repeating = masks + kPeriod;
    for (; j + kPeriod <= bytes; j += kPeriod) {
      for (std::size_t k = 0; k < kPeriod; ++k) row[j + k] = map(repeating[k], row[j + k]);
    }
    for (std::size_t k = 0; j < bytes; ++j, ++k) row[j] = map(repeating[k], row[j]);
    // The byte of the last column by its own rule; bits past the last pixel
    // are zero, as the writer leaves them.
    row[bytes - 1] = map(lastMasks[rowSet], lastIn);
    const std::int64_t usedBits = (static_cast<std::int64_t>(kBits) * width) % 8;
    if (usedBits != 0) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> usedBits);
    ClearPad(row);
  }

  std::uint8_t table[kMasks * 256];
  std::uint8_t whiteBytes[kMasks];
  std::uint8_t periodMasks[kBothSquares + 1][2 * kPeriodBytes];
  std::uint8_t lastMasks[kBothSquares + 1];
  Stretches stretches[kBothSquares + 1][2];  // the first 40 bytes, then the repeating 40
};

// 16 bits: each word through one of two tables of all 65536, unpainted and
// painted. The end-of-file rule: pixels the input does not reach repeat the
// last complete word, or are white when no word arrived.
class SixteenBitPainter final : public RowPainter {
 public:
  SixteenBitPainter(std::int32_t imageWidth, std::size_t paddedRowSize,
                    const SixteenBitMasks& masks)
      : RowPainter(imageWidth, paddedRowSize, 2 * static_cast<std::size_t>(imageWidth)) {
    const SixteenBitWordDecoder decoder(masks);
    for (std::uint32_t word = 0; word < 65536; ++word) {
      const Pixel pixel = decoder.Decode(static_cast<std::uint16_t>(word));
      keep[word] = EncodeSixteenBitWord(pixel);
      paint[word] = EncodeSixteenBitWord(Painted(pixel));
    }
  }

  void PaintRow(std::uint8_t* row, std::uint8_t rowSet) override {
    lastWord = SixteenBitWordAt(row, width - 1);
    haveWord = true;
    MapWords(row, 0, width, rowSet);
    ClearPad(row);
  }

  void CutRow(std::uint8_t* row, std::size_t bytes, std::uint8_t rowSet) override {
    const auto words = static_cast<std::int32_t>(std::min(bytes, dataBytes) / 2);
    if (words > 0) {
      lastWord = SixteenBitWordAt(row, words - 1);
      haveWord = true;
    }
    MapWords(row, 0, words, rowSet);
    FillWords(row, words, rowSet);
    ClearPad(row);
  }

  void MissingRow(std::uint8_t* row, std::uint8_t rowSet) override {
    FillWords(row, 0, rowSet);
    ClearPad(row);
  }

 private:
  // Words first .. end - 1 of the row through the tables.
  void MapWords(std::uint8_t* row, std::int32_t first, std::int32_t end, std::uint8_t rowSet) {
    std::int32_t x = first;
    ForEachPaintedRun(rowSet, width, [&](std::int32_t runFirst, std::int32_t runEnd) {
      for (; x < std::min(runFirst, end); ++x)
        StoreSixteenBitWord(row, x, keep[SixteenBitWordAt(row, x)]);
      for (x = std::max(x, runFirst); x < std::min(runEnd, end); ++x) {
        StoreSixteenBitWord(row, x, paint[SixteenBitWordAt(row, x)]);
      }
    });
    for (; x < end; ++x) StoreSixteenBitWord(row, x, keep[SixteenBitWordAt(row, x)]);
  }

  // Words first .. width - 1 as the pixel that repeats: the last complete
  // word, or white.
  void FillWords(std::uint8_t* row, std::int32_t first, std::uint8_t rowSet) {
    const std::uint16_t plain = haveWord ? keep[lastWord] : EncodeSixteenBitWord(kWhite);
    const std::uint16_t painted =
        haveWord ? paint[lastWord] : EncodeSixteenBitWord(Painted(kWhite));
    std::int32_t x = first;
    ForEachPaintedRun(rowSet, width, [&](std::int32_t runFirst, std::int32_t runEnd) {
      for (; x < runFirst; ++x) StoreSixteenBitWord(row, x, plain);
      for (x = std::max(x, runFirst); x < runEnd; ++x) StoreSixteenBitWord(row, x, painted);
    });
    for (; x < width; ++x) StoreSixteenBitWord(row, x, plain);
  }

  std::uint16_t keep[65536];
  std::uint16_t paint[65536];
  bool haveWord = false;
  std::uint16_t lastWord = 0;
};

// 24 and 32 bits work on the bytes: a painted pixel's blue and green bytes
// become 0.
template <int kBytesPerPixel>
class DirectPainter final : public RowPainter {
 public:
  DirectPainter(std::int32_t imageWidth, std::size_t paddedRowSize)
      : RowPainter(
            imageWidth, paddedRowSize,
            static_cast<std::size_t>(kBytesPerPixel) * static_cast<std::size_t>(imageWidth)) {}

  void PaintRow(std::uint8_t* row, std::uint8_t rowSet) override {
    ForEachPaintedRun(rowSet, width, [row](std::int32_t first, std::int32_t end) {
      std::uint8_t* pixel = row + static_cast<std::size_t>(first) * kBytesPerPixel;
      for (std::int32_t x = first; x < end; ++x, pixel += kBytesPerPixel) {
        pixel[0] = 0;
        pixel[1] = 0;
      }
    });
    ClearPad(row);
  }

  void MissingRow(std::uint8_t* row, std::uint8_t rowSet) override {
    // White: alpha 0 at 32 bits.
    for (std::size_t i = 0; i < dataBytes; ++i) {
      row[i] = kBytesPerPixel == 4 && i % 4 == 3 ? 0 : 0xFF;
    }
    PaintRow(row, rowSet);
  }
};

// `image` carries the depth and the palette; the pixels are not its own.
std::unique_ptr<RowPainter> MakePainter(const BmpImage& image, std::int32_t width,
                                        std::size_t rowSize, const SixteenBitMasks& masks) {
  switch (image.ColorDepth()) {
    case 1:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             IndexedPainter<1>(width, rowSize, image));
    case 4:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             IndexedPainter<4>(width, rowSize, image));
    case 8:
      return std::unique_ptr<RowPainter>(new (std::nothrow)
                                             IndexedPainter<8>(width, rowSize, image));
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

// The band loop's consumer for the stream: each band painted in place and
// written; after the end of the input, the rows it lacks.
class PaintedRows {
 public:
  PaintedRows(RowPainter& rowPainter, ByteSink& output, std::uint8_t* band, std::size_t rowSize,
              std::int32_t bandRows, std::int32_t height)
      : painter(rowPainter),
        sink(output),
        buffer(band),
        size(rowSize),
        capacity(bandRows),
        rowCount(height) {}

  // The band is `buffer` itself: rows are painted where they arrived.
  void Rows(const std::uint8_t*, std::int32_t count, std::int32_t firstY) {
    for (std::int32_t k = 0; k < count; ++k) {
      painter.PaintRow(buffer + static_cast<std::size_t>(k) * size,
                       CheckerSquareSetAt(firstY - k, rowCount));
    }
    ok = sink.Write(buffer, BandBytes(size, count));
  }

  void CutShort(const std::uint8_t* row, std::size_t bytes, std::int32_t y) {
    if (!ok) return;
    // The cut row sits after the whole rows of its band: to the front.
    std::memmove(buffer, row, bytes);
    painter.CutRow(buffer, bytes, CheckerSquareSetAt(y, rowCount));
    std::int32_t filled = 1;
    for (std::int32_t next = y - 1; next >= 0 && ok; --next) {
      if (filled == capacity) {
        ok = sink.Write(buffer, BandBytes(size, filled));
        filled = 0;
      }
      painter.MissingRow(buffer + static_cast<std::size_t>(filled) * size,
                         CheckerSquareSetAt(next, rowCount));
      ++filled;
    }
    ok = ok && sink.Write(buffer, BandBytes(size, filled));
  }

  bool Done() const { return !ok; }
  bool Written() const { return ok; }

 private:
  RowPainter& painter;
  ByteSink& sink;
  std::uint8_t* buffer;
  std::size_t size;
  std::int32_t capacity;
  std::int32_t rowCount;
  bool ok = true;
};

}  // namespace

bool StreamCheckerPattern(ByteSource& source, const OutputOpener& openOutput, bool* written) {
  if (written != nullptr) *written = false;
  LoadReport report;
  BmpFileHeaders headers;
  if (ReadHeaders(source, headers, report) != LoadStatus::kLoaded ||
      CheckHeaders(headers) != LoadStatus::kLoaded) {
    return false;
  }
  const BmpInfoHeader& info = headers.info;
  // The loaded image's depth and palette, without its pixels: a 1 x 1 image
  // carries them for the palette search.
  BmpImage look;
  look.SetColorDepth(info.biBitCount);
  const std::size_t rowSize = RowSizeOf(headers);
  // Rows are worked on where they arrive, never turned: the band can be as
  // large as reads and writes want it, a megabyte or one row.
  constexpr std::size_t kStreamBandBytes = std::size_t{1} << 20;
  const auto bandRows = static_cast<std::int32_t>(std::max<std::size_t>(
      1,
      std::min<std::size_t>(kStreamBandBytes / rowSize, static_cast<std::size_t>(info.biHeight))));
  std::unique_ptr<std::uint8_t[]> band(new (std::nothrow)
                                           std::uint8_t[BandBytes(rowSize, bandRows)]);
  if (!band) {
    return false;
  }
  // The palette starts as the loaded image's does: standard at 1, 4 and 8 bits.
  Pixel palette[kMaxPaletteEntries];
  for (std::int32_t i = 0; look.HasPalette() && i < look.PaletteSize(); ++i) {
    palette[i] = look.PaletteEntry(i);
  }
  const SixteenBitMasks masks = ReadUpToRows(source, headers, palette, report);
  for (std::int32_t i = 0; look.HasPalette() && i < look.PaletteSize(); ++i) {
    look.SetPaletteEntry(i, palette[i]);
  }
  const std::unique_ptr<RowPainter> painter = MakePainter(look, info.biWidth, rowSize, masks);
  if (!painter) {
    return false;
  }

  const WriterImage layout{info.biBitCount,      info.biWidth,         info.biHeight,
                           info.biXPelsPerMeter, info.biYPelsPerMeter, palette};
  const std::unique_ptr<ByteSink> sink = openOutput(WrittenFileSize(layout));
  if (!sink) {
    return true;
  }
  std::uint8_t head[kMostHeadBytes];
  const std::size_t headBytes = StoreFileHead(layout, head);
  bool ok = sink->Write(head, headBytes);
  if (ok) {
    PaintedRows rows(*painter, *sink, band.get(), rowSize, bandRows, info.biHeight);
    ReadBands(source, rowSize, info.biHeight, band.get(), bandRows, rows);
    ok = rows.Written();
  }
  ok = sink->Finish() && ok;
  if (written != nullptr) *written = ok;
  return true;
}

bool StreamCheckerFile(const char* inputPath, const char* outputPath) {
  FileSource source(inputPath);
  if (!source.IsOpen()) {
    return false;
  }
  return StreamCheckerPattern(source, [outputPath](std::size_t) -> std::unique_ptr<ByteSink> {
    std::unique_ptr<FileSink> sink(new (std::nothrow) FileSink(outputPath));
    if (!sink || !sink->IsOpen()) return nullptr;
    return sink;
  });
}

bool StreamCheckerMemory(const void* data, std::size_t size, std::vector<std::uint8_t>& output) {
  MemorySource source(data, size);
  // Written apart and swapped in at the end: the input may be `output`'s own
  // bytes, which emptying `output` first would free.
  std::vector<std::uint8_t> written;
  bool opened = false;
  const bool accepted = StreamCheckerPattern(
      source, [&written, &opened](std::size_t fileSize) -> std::unique_ptr<ByteSink> {
        opened = true;
        try {
          written.reserve(fileSize);
        } catch (...) {
          return nullptr;
        }
        return std::unique_ptr<ByteSink>(new (std::nothrow) MemorySink(written));
      });
  if (opened) output.swap(written);
  return accepted;
}

}  // namespace quarvel
