// The one reader of BMP files: it runs the header stages once, decides
// acceptance and its cause in one ordered chain, owns the headers, the
// report, the palette and the masks, picks one row source per file (the
// file's own rows, or RLE rows decoded to indices) and hands out bands of
// rows, deciding alone what a row the input never delivered looks like.
// Loading, CheckBmpFile and the streaming checker are each this reader and
// one consumer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "bmpio/BandTransfer.h"
#include "bmpio/ByteStream.h"
#include "bmpio/RleSource.h"
#include "bmpio/RowCodecs.h"

namespace quarvel {

// Where the input ended: image row y arrived in part, its first `kept`
// pixels stand, and every pixel the input never delivered is `fill`: the
// rest of row y and every row after it in file order (above it bottom-up,
// below it top-down). Columns firstX .. kept - 1 are in `row`, in the
// band's form, from the byte of column firstX on; the columns before firstX
// went out already as pieces of the row (firstX is 0 for whole rows).
struct CutRow {
  std::uint8_t* row;
  std::int32_t y;
  std::int32_t kept;
  Pixel fill;
  bool topDown;
  std::int32_t firstX = 0;
};

// Pieces of a row start at multiples of this many columns: whole bytes at 1
// and 4 bits, whole 64-column tiles, and whole 40-byte periods of the
// checker painters at every indexed depth.
constexpr std::int32_t kPieceColumnsStep = 320;

class BmpRowReader {
 public:
  BmpRowReader(ByteSource& input, const LoadOptions& options);
  BmpRowReader(const BmpRowReader&) = delete;
  BmpRowReader& operator=(const BmpRowReader&) = delete;

  // The headers and the acceptance chain: kLoaded when the reader takes the
  // file, else the cause. HeadersArrived() tells whether the headers were
  // read far enough for the resolution fields to count.
  LoadStatus Open();
  bool HeadersArrived() const { return headersArrived; }
  // A file of another kind (no signature arrived).
  bool OtherKind() const { return otherKind; }

  // The image the file holds, once Open() accepted it.
  std::int32_t Depth() const { return depth; }
  std::int32_t Width() const { return width; }
  std::int32_t Height() const { return height; }
  std::int32_t XPelsPerMeter() const { return info.biXPelsPerMeter; }
  std::int32_t YPelsPerMeter() const { return info.biYPelsPerMeter; }
  // Bytes of one row as the band holds it.
  std::size_t RowSize() const { return rowSize; }
  // The form of the rows handed out: at the default setting always the
  // file's own rows, bottom-up.
  const RowFormat& Format() const { return format; }

  // Everything between the headers and the rows: the palette or the masks,
  // then the gap. After it, Palette() holds 2^depth entries at 1, 4 and 8
  // bits (the standard palette where the file ends inside its own).
  // kOutOfMemory when a source's buffers cannot be had.
  LoadStatus ReadUpToRows();
  const Pixel* Palette() const { return palette; }
  // The word decoder of the default 16-bit rows.
  const SixteenBitMasks& SixteenBitMasksOfFile() const { return format.sixteenBit; }

  // A band buffer of `rows` rows; false when it cannot be had.
  bool AllocateBand(std::int32_t rows);
  // A band of at most about `mostBytes`: as many whole rows as fit, or, when
  // one row is larger, one row at a time in pieces of a multiple of
  // kPieceColumnsStep columns.
  bool AllocateBandWithin(std::size_t mostBytes);
  // The band of loading: whole rows a few at a time, or pieces of rows of
  // more than 4 MiB.
  bool AllocateLoadBand();
  std::int32_t BandRowCount() const { return bandRows; }
  // Columns of a piece, or 0 when rows come whole.
  std::int32_t PieceColumns() const { return pieceColumns; }
  std::uint8_t* BandStart() { return band.get(); }

  // Hands out the rows in file order: consumer.Rows(const RowBand&) for
  // each band or piece (the consumer may change the rows in place), then,
  // when the input ended early, consumer.CutShort(const CutRow&) once. Stops
  // early once consumer.Done().
  template <typename Consumer>
  void ReadRows(Consumer& consumer);

  // Counts the rows that arrive without handing them out.
  void SkipRows();

  LoadReport& Report() { return report; }
  const LoadReport& Report() const { return report; }

 private:
  LoadStatus ReadHeadersDefault(std::uint8_t* bytes, std::int64_t arrived);
  LoadStatus ReadHeadersEveryVariant(std::uint8_t* bytes, std::int64_t arrived);
  LoadStatus Accept();
  void ReadPaletteDefault();
  void ReadPaletteEveryVariant();
  void NoteRows(const RowBand& band);
  CutRow CutAt(std::uint8_t* row, std::size_t bytes, std::int32_t y);
  template <typename Consumer>
  void ReadPieces(Consumer& consumer);
  void NotePiece(const RowBand& piece);
  CutRow CutInPiece(std::size_t bytes, std::int32_t y, std::int32_t firstX);
  // Bits a pixel takes in the band: index rows hold a byte a pixel.
  std::int32_t BandBits() const { return format.form == RowForm::kIndexRows ? 8 : depth; }
  std::size_t ColumnByte(std::int32_t x) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(x) * BandBits() / 8);
  }
  std::int32_t NextY(std::int32_t y, std::int32_t rows) const {
    return topDown ? y + rows : y - rows;
  }

  // The input, with the bytes the header stage read past a short header
  // served again first.
  class Input final : public ByteSource {
   public:
    explicit Input(ByteSource& from) : inner(from) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    std::int64_t Skip(std::int64_t count) override;
    std::int64_t BytesLeft() override;
    int InnerError() const { return inner.Error(); }
    void Keep(const std::uint8_t* bytes, std::size_t count);

   private:
    ByteSource& inner;
    std::uint8_t kept[kHeadersSize] = {};
    std::size_t keptBytes = 0;
    std::size_t keptAt = 0;
  };

  Input source;
  const bool everyVariant;
  LoadReport report;
  BmpFileHeader file;
  BmpInfoHeader info;
  bool headersArrived = false;
  bool otherKind = false;
  std::int64_t taken = 0;  // bytes of the file taken so far
  std::uint32_t headerSize = 0;
  std::int32_t depth = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool topDown = false;
  bool os2Core = false;  // 3-byte palette entries, 16-bit sizes
  bool masksInHeader = false;
  RowFormat format;
  std::size_t rowSize = 0;
  Pixel palette[kMaxPaletteEntries] = {};
  std::unique_ptr<std::uint8_t[]> band;
  std::int32_t bandRows = 0;
  std::int32_t pieceColumns = 0;
  std::unique_ptr<RleSource> rle;
  // The default 16-bit rule: the pixels the input never reaches repeat the
  // last complete word, or are white before any arrived.
  bool haveWord = false;
  std::uint16_t lastWord = 0;
};

template <typename Consumer>
void BmpRowReader::ReadRows(Consumer& consumer) {
  if (pieceColumns != 0) {
    ReadPieces(consumer);
    return;
  }
  std::int32_t y = topDown ? 0 : height - 1;
  std::int32_t left = height;
  while (left > 0 && !consumer.Done()) {
    const std::int32_t rows = std::min(bandRows, left);
    std::int32_t complete = 0;
    std::size_t partBytes = 0;
    if (rle) {
      complete = rle->NextRows(band.get(), rows);
    } else {
      const std::size_t arrived = source.Read(band.get(), rowSize * static_cast<std::size_t>(rows));
      complete = static_cast<std::int32_t>(arrived / rowSize);
      partBytes = arrived % rowSize;
    }
    if (complete > 0) {
      const RowBand whole{band.get(), rowSize, complete, y, topDown};
      NoteRows(whole);
      consumer.Rows(whole);
      report.rowsRead += complete;
    }
    if (complete < rows) {
      consumer.CutShort(CutAt(band.get() + static_cast<std::size_t>(complete) * rowSize, partBytes,
                              NextY(y, complete)));
      break;
    }
    y = NextY(y, rows);
    left -= rows;
  }
  report.systemError = source.InnerError();
}

// One row at a time, in pieces. A row cut short goes by the same rule as a
// whole one: at 1, 4, 8, 24 and 32 bits none of its pixels stand, so where
// the input tells how much is left, a row that will not arrive whole is not
// handed out at all. An input that cannot tell (a pipe) keeps the pieces
// that went out before it ended.
template <typename Consumer>
void BmpRowReader::ReadPieces(Consumer& consumer) {
  const bool keepsCutPixels = format.form == RowForm::kSixteenBitWords || rle != nullptr;
  std::int32_t y = topDown ? 0 : height - 1;
  for (std::int32_t left = height; left > 0; --left, y = NextY(y, 1)) {
    const std::int64_t bytesLeft = source.BytesLeft();
    if (!keepsCutPixels && bytesLeft >= 0 && bytesLeft < static_cast<std::int64_t>(rowSize)) {
      source.Skip(bytesLeft);
      consumer.CutShort(CutInPiece(0, y, 0));
      report.systemError = source.InnerError();
      return;
    }
    for (std::int32_t x = 0; x < width;) {
      if (consumer.Done()) {
        report.systemError = source.InnerError();
        return;
      }
      const std::int32_t columns = std::min(pieceColumns, width - x);
      if (rle) {
        if (!rle->NextPiece(band.get(), x, columns)) {
          consumer.CutShort(CutRow{band.get(), y, rle->CutPixels(), kWhite, topDown, x});
          report.systemError = source.InnerError();
          return;
        }
        consumer.Rows(
            RowBand{band.get(), static_cast<std::size_t>(columns), 1, y, topDown, x, columns});
        x += columns;
        continue;
      }
      const std::size_t bytes =
          x + columns == width ? rowSize - ColumnByte(x) : ColumnByte(x + columns) - ColumnByte(x);
      const std::size_t arrived = source.Read(band.get(), bytes);
      if (arrived < bytes) {
        consumer.CutShort(CutInPiece(arrived, y, x));
        report.systemError = source.InnerError();
        return;
      }
      const RowBand piece{band.get(), bytes, 1, y, topDown, x, columns};
      NotePiece(piece);
      consumer.Rows(piece);
      x += columns;
    }
    ++report.rowsRead;
  }
  report.systemError = source.InnerError();
}

}  // namespace quarvel
