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

// The reader's consumer for the stream: each band painted in place and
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

  // The default reader hands out the file's own rows, bottom-up.
  void Rows(const RowBand& band) {
    for (std::int32_t k = 0; k < band.count; ++k) {
      painter.PaintRow(band.rows + static_cast<std::size_t>(k) * size,
                       CheckerSquareSetAt(band.firstY - k, rowCount));
    }
    ok = sink.Write(band.rows, BandBytes(size, band.count));
  }

  void CutShort(const CutRow& cut) {
    if (!ok) return;
    // The cut row sits after the whole rows of its band: to the front.
    std::memmove(buffer, cut.row, size);
    painter.CutRow(buffer, cut.kept, cut.fill, CheckerSquareSetAt(cut.y, rowCount));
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
  // The default reader: the stream paints exactly what a load would hold.
  BmpRowReader reader(source, LoadOptions{});
  if (reader.Open() != LoadStatus::kLoaded) {
    return false;
  }
  const std::size_t rowSize = reader.RowSize();
  const std::int32_t height = reader.Height();
  // Rows are worked on where they arrive, never turned: the band can be as
  // large as reads and writes want it, a megabyte or one row.
  constexpr std::size_t kStreamBandBytes = std::size_t{1} << 20;
  const auto bandRows = static_cast<std::int32_t>(std::max<std::size_t>(
      1, std::min<std::size_t>(kStreamBandBytes / rowSize, static_cast<std::size_t>(height))));
  if (!reader.AllocateBand(bandRows) || reader.ReadUpToRows() != LoadStatus::kLoaded) {
    return false;
  }
  const std::unique_ptr<RowPainter> painter = MakeRowPainter(
      reader.Depth(), reader.Width(), rowSize, reader.Palette(), reader.SixteenBitMasksOfFile());
  if (!painter) {
    return false;
  }

  const WriterImage layout{reader.Depth(),         reader.Width(),         height,
                           reader.XPelsPerMeter(), reader.YPelsPerMeter(), reader.Palette()};
  const std::unique_ptr<ByteSink> sink = openOutput(WrittenFileSize(layout));
  if (!sink) {
    return true;
  }
  std::uint8_t head[kMostHeadBytes];
  const std::size_t headBytes = StoreFileHead(layout, head);
  bool ok = sink->Write(head, headBytes);
  if (ok) {
    PaintedRows rows(*painter, *sink, reader.BandStart(), rowSize, bandRows, height);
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
