#include "checker/CheckerStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bmpio/BmpRowReader.h"
#include "bmpio/ByteStream.h"
#include "bmpio/WriterLayout.h"
#include "checker/CheckerPattern.h"
#include "checker/RowPainters.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

// The reader's consumer for the stream: each band or piece of a row painted
// in place and written; after the end of the input, the pixels it lacks.
class PaintedRows {
 public:
  PaintedRows(RowPainter& rowPainter, ByteSink& output, const BmpRowReader& reader)
      : painter(rowPainter),
        sink(output),
        buffer(nullptr),
        size(reader.RowSize()),
        capacity(reader.BandRowCount()),
        pieceColumns(reader.PieceColumns()),
        depth(reader.Depth()),
        width(reader.Width()),
        rowCount(reader.Height()) {}

  void Start(std::uint8_t* band) { buffer = band; }

  // The default reader hands out the file's own rows, bottom-up.
  void Rows(const RowBand& band) {
    if (band.Piece()) {
      painter.PaintPiece(band.rows, band.firstX, band.columns,
                         CheckerSquareSetAt(band.firstY, rowCount));
      ok = sink.Write(band.rows, band.rowSize);
      return;
    }
    for (std::int32_t k = 0; k < band.count; ++k) {
      painter.PaintRow(band.rows + static_cast<std::size_t>(k) * size,
                       CheckerSquareSetAt(band.firstY - k, rowCount));
    }
    ok = sink.Write(band.rows, BandBytes(size, band.count));
  }

  void CutShort(const CutRow& cut) {
    if (!ok) return;
    const std::uint8_t rowSet = CheckerSquareSetAt(cut.y, rowCount);
    if (pieceColumns != 0) {
      // The piece the input ended in, the rest of its row, then whole rows
      // of fill, each a piece at a time.
      const std::int32_t end = std::min(width, cut.firstX + pieceColumns);
      KeptThenFill(cut.row, cut.firstX, cut.kept, end, cut.fill, rowSet);
      ok = sink.Write(cut.row, PieceBytes(cut.firstX, end));
      FillFrom(end, cut.fill, rowSet);
      for (std::int32_t next = cut.y - 1; next >= 0 && ok; --next) {
        FillFrom(0, cut.fill, CheckerSquareSetAt(next, rowCount));
      }
      return;
    }
    // The cut row sits after the whole rows of its band: to the front.
    std::memmove(buffer, cut.row, size);
    KeptThenFill(buffer, 0, cut.kept, width, cut.fill, rowSet);
    std::int32_t filled = 1;
    for (std::int32_t next = cut.y - 1; next >= 0 && ok; --next) {
      if (filled == capacity) {
        ok = sink.Write(buffer, BandBytes(size, filled));
        filled = 0;
      }
      painter.MissingRow(buffer + static_cast<std::size_t>(filled) * size, cut.fill,
                         CheckerSquareSetAt(next, rowCount));
      ++filled;
    }
    ok = ok && sink.Write(buffer, BandBytes(size, filled));
  }

  bool Done() const { return !ok; }
  bool Written() const { return ok; }

 private:
  std::size_t ColumnByte(std::int32_t x) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(x) * depth / 8);
  }
  // Bytes of the piece of columns first .. end - 1, the pad with the last.
  std::size_t PieceBytes(std::int32_t first, std::int32_t end) const {
    return (end == width ? size : ColumnByte(end)) - ColumnByte(first);
  }

  // Columns first .. kept - 1 of `bytes` (which starts at column first)
  // stand, columns kept .. end - 1 become fill.
  void KeptThenFill(std::uint8_t* bytes, std::int32_t first, std::int32_t kept, std::int32_t end,
                    Pixel fill, std::uint8_t rowSet) {
    if (kept > first) painter.PaintPiece(bytes, first, kept - first, rowSet);
    if (end > kept) {
      painter.FillPiece(bytes + ColumnByte(kept) - ColumnByte(first), kept, end - kept, fill,
                        rowSet);
    }
  }

  // Columns x .. width - 1 of a row of fill, a piece at a time.
  void FillFrom(std::int32_t x, Pixel fill, std::uint8_t rowSet) {
    for (; x < width && ok; x += pieceColumns) {
      const std::int32_t columns = std::min(pieceColumns, width - x);
      painter.FillPiece(buffer, x, columns, fill, rowSet);
      ok = sink.Write(buffer, PieceBytes(x, x + columns));
    }
  }

  RowPainter& painter;
  ByteSink& sink;
  std::uint8_t* buffer;
  std::size_t size;
  std::int32_t capacity;
  std::int32_t pieceColumns;
  std::int32_t depth;
  std::int32_t width;
  std::int32_t rowCount;
  bool ok = true;
};

}  // namespace

bool StreamCheckerPattern(ByteSource& source, const OutputOpener& openOutput, bool* written,
                          std::size_t bandBytes) {
  if (written != nullptr) *written = false;
  // The default reader: the stream paints exactly what a load would hold.
  BmpRowReader reader(source, LoadOptions{});
  if (reader.Open() != LoadStatus::kLoaded) {
    return false;
  }
  // Rows are worked on where they arrive, never turned: the band can be as
  // large as reads and writes want it, whole rows or pieces of one.
  if (!reader.AllocateBandWithin(bandBytes) || reader.ReadUpToRows() != LoadStatus::kLoaded) {
    return false;
  }
  const std::unique_ptr<RowPainter> painter =
      MakeRowPainter(reader.Depth(), reader.Width(), reader.RowSize(), reader.Palette(),
                     reader.SixteenBitMasksOfFile());
  if (!painter) {
    return false;
  }

  const WriterImage layout{reader.Depth(),         reader.Width(),         reader.Height(),
                           reader.XPelsPerMeter(), reader.YPelsPerMeter(), reader.Palette()};
  const std::unique_ptr<ByteSink> sink = openOutput(WrittenFileSize(layout));
  if (!sink) {
    return true;
  }
  std::uint8_t head[kMostHeadBytes];
  const std::size_t headBytes = StoreFileHead(layout, head);
  bool ok = sink->Write(head, headBytes);
  if (ok) {
    PaintedRows rows(*painter, *sink, reader);
    rows.Start(reader.BandStart());
    reader.ReadRows(rows);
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

bool StreamCheckerMemory(const void* data, std::size_t size, std::vector<std::uint8_t>& output,
                         std::size_t bandBytes) {
  MemorySource source(data, size);
  // Written apart and swapped in at the end: the input may be `output`'s own
  // bytes, which emptying `output` first would free.
  std::vector<std::uint8_t> written;
  bool opened = false;
  const bool accepted = StreamCheckerPattern(
      source,
      [&written, &opened](std::size_t fileSize) -> std::unique_ptr<ByteSink> {
        opened = true;
        try {
          written.reserve(fileSize);
        } catch (...) {
          return nullptr;
        }
        return std::unique_ptr<ByteSink>(new (std::nothrow) MemorySink(written));
      },
      nullptr, bandBytes);
  if (opened) output.swap(written);
  return accepted;
}

}  // namespace quarvel
