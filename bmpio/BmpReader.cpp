// Every load form and CheckBmpFile: the row reader and one consumer each.
#include <cstdint>
#include <memory>
#include <new>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "bmpio/BandTransfer.h"
#include "bmpio/BmpFileIo.h"
#include "bmpio/BmpRowReader.h"
#include "bmpio/ByteStream.h"
#include "bmpio/RowCodecs.h"
#include "image/CheckedMath.h"
#include "platform/LargeAllocation.h"

namespace quarvel {
namespace {

// The load's consumer: bands into the image through the form's decoder;
// after a cut, what the reader says the rest is.
struct ImageRows {
  BmpImage& image;
  RowDecoder& decoder;
  std::size_t rowSize;

  // Each band goes straight to the decoder, which writes its rows into the image at the band's y.
  void Rows(const RowBand& band) { decoder.DecodeRows(image, band); }
  // The cut row's columns firstX to kept - 1 are decoded as a one-row band, then columns from kept
  // on get fill, and then every row after y in file order. For example, a bottom-up image of
  // height 10 cut at y = 6 fills rows 0 to 5, while a top-down one fills rows 7 to 9.
  void CutShort(const CutRow& cut) {
    const std::int32_t y = cut.y;
    if (cut.kept > cut.firstX) {
      decoder.DecodeRows(
          image, RowBand{cut.row, rowSize, 1, y, cut.topDown, cut.firstX, cut.kept - cut.firstX});
    }
    for (std::int32_t x = cut.kept; x < image.Width(); ++x) image.Column(x)[y] = cut.fill;
    if (cut.topDown) {
      FillRows(image, y + 1, image.Height() - 1, cut.fill);
    } else {
      FillRows(image, 0, y - 1, cut.fill);
    }
  }
  // Loading never stops early; it takes every row the input delivers.
  bool Done() const { return false; }
};

bool Load(BmpImage& image, ByteSource& source, int openError, const LoadOptions& options,
          LoadReport& report) {
  // Every refusal copies the found report, sets the status and resizes the image to 1 x 1 at depth
  // 1, then returns false.
  auto refuse = [&image, &report](const LoadReport& found, LoadStatus status) {
    report = found;
    report.status = status;
    image.SetDimensions(1, 1);
    image.SetColorDepth(1);
    return false;
  };
  if (openError != 0) {
    LoadReport found;
    found.systemError = openError;
    return refuse(found, LoadStatus::kCannotOpen);
  }

  BmpRowReader reader(source, options);
  const LoadStatus status = reader.Open();
  // Checked before the resolution is copied, so a file without the signature leaves the image
  // untouched, including its pels-per-meter fields.
  if (reader.OtherKind()) {
    // Another kind of file: the image stays as it was.
    report = reader.Report();
    return false;
  }
  // The resolution is stored even when the acceptance chain then refuses the file, as long as the
  // headers arrived.
  if (reader.HeadersArrived()) {
    image.xPelsPerMeter = reader.XPelsPerMeter();
    image.yPelsPerMeter = reader.YPelsPerMeter();
  }
  if (status != LoadStatus::kLoaded) {
    return refuse(reader.Report(), status);
  }
  image.SetColorDepth(reader.Depth());
  // The band, the image's pixels and the palette-and-gap stage come in this order; a failure at
  // any of them is reported as kOutOfMemory.
  if (!reader.AllocateLoadBand() || !image.SetDimensionsUnfilled(reader.Width(), reader.Height()) ||
      reader.ReadUpToRows() != LoadStatus::kLoaded) {
    return refuse(reader.Report(), LoadStatus::kOutOfMemory);
  }
  // After ReadUpToRows the reader's palette holds 2^depth entries, so each index below PaletteSize
  // can be read.
  for (std::int32_t i = 0; image.HasPalette() && i < image.PaletteSize(); ++i) {
    image.SetPaletteEntry(i, reader.Palette()[i]);
  }
  // Made after the palette is in: the indexed decoders take it from here.
  const std::unique_ptr<RowDecoder> decoder = MakeRowDecoder(image, reader.Format());
  if (!decoder) {
    return refuse(reader.Report(), LoadStatus::kOutOfMemory);
  }
  // The row size of the reader's band is kept so that a cut row can be decoded as a one-row band.
  ImageRows rows{image, *decoder, reader.RowSize()};
  // An early end shows only in the report's rowsRead; the load still returns true.
  reader.ReadRows(rows);
  report = reader.Report();
  return true;
}

// Runs the same stages as Load without an image: it reserves and frees the pixel memory, then
// skips the rows instead of decoding them.
LoadReport Check(FileSource& source, const LoadOptions& options) {
  LoadReport report;
  if (!source.IsOpen()) {
    report.status = LoadStatus::kCannotOpen;
    report.systemError = source.OpenError();
    return report;
  }
  BmpRowReader reader(source, options);
  if (reader.Open() != LoadStatus::kLoaded) {
    return reader.Report();
  }
  // The pixels' memory, reserved and handed back untouched (a 1 x 1 image
  // needs none).
  if (PixelCount(reader.Width(), reader.Height()) > 1) {
    void* pixels = AllocateLarge(PixelBlockBytes(reader.Width(), reader.Height(), sizeof(Pixel)));
    if (pixels == nullptr) {
      report = reader.Report();
      report.status = LoadStatus::kOutOfMemory;
      return report;
    }
    ReleaseLarge(pixels);
  }
  // As in Load, a failure of this stage is reported as kOutOfMemory.
  if (reader.ReadUpToRows() != LoadStatus::kLoaded) {
    report = reader.Report();
    report.status = LoadStatus::kOutOfMemory;
    return report;
  }
  // Leaves the count of rows that arrived in the report.
  reader.SkipRows();
  return reader.Report();
}

}  // namespace

bool LoadBmpFile(BmpImage& image, const char* path, const LoadOptions& options,
                 LoadReport& report) {
  FileSource source(path);
  // A nonzero open error makes Load refuse with kCannotOpen before any byte is read.
  return Load(image, source, source.OpenError(), options, report);
}

bool LoadBmpFile(BmpImage& image, const std::filesystem::path& path, const LoadOptions& options,
                 LoadReport& report) {
  FileSource source(path);
  return Load(image, source, source.OpenError(), options, report);
}

bool LoadBmpMemory(BmpImage& image, const void* data, std::size_t size, const LoadOptions& options,
                   LoadReport& report) {
  MemorySource source(data, size);
  // A memory source cannot fail to open, so 0 is passed.
  return Load(image, source, 0, options, report);
}

LoadReport CheckBmpFile(const char* path) {
  // Without options the check uses a default LoadOptions.
  return CheckBmpFile(path, LoadOptions{});
}

LoadReport CheckBmpFile(const std::filesystem::path& path) {
  return CheckBmpFile(path, LoadOptions{});
}

LoadReport CheckBmpFile(const char* path, const LoadOptions& options) {
  FileSource source(path);
  return Check(source, options);
}

LoadReport CheckBmpFile(const std::filesystem::path& path, const LoadOptions& options) {
  FileSource source(path);
  return Check(source, options);
}

}  // namespace quarvel
