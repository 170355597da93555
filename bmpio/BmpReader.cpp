// Every load form: headers, palette or masks, gap, then the rows bottom-up,
// through the reader's stages.
#include <cstdint>
#include <memory>
#include <new>

#include "bmpio/BandTransfer.h"
#include "bmpio/ByteStream.h"
#include "bmpio/LoadStatus.h"
#include "bmpio/ReaderStages.h"
#include "bmpio/RowCodecs.h"
#include "bmpio/SixteenBit.h"
#include "image/BmpImage.h"
#include "image/CheckedMath.h"
#include "platform/LargeAllocation.h"

namespace quarvel {
namespace {

// The band loop's consumer for a load: rows into the image through the
// depth's decoder.
struct ImageRows {
  BmpImage& image;
  RowDecoder& decoder;
  std::size_t rowSize;

  void Rows(const std::uint8_t* band, std::int32_t count, std::int32_t firstY) {
    decoder.DecodeRows(image, band, rowSize, count, firstY);
  }
  void CutShort(const std::uint8_t* row, std::size_t bytes, std::int32_t y) {
    decoder.FinishCutShort(image, row, bytes, y);
  }
  bool Done() const { return false; }
};

}  // namespace

bool BmpImage::LoadFrom(ByteSource& source, int openError, LoadReport& report) {
  report = LoadReport{};
  auto refuse = [this, &report](LoadStatus status) {
    report.status = status;
    SetDimensions(1, 1);
    SetColorDepth(1);
    return false;
  };
  if (openError != 0) {
    report.systemError = openError;
    return refuse(LoadStatus::kCannotOpen);
  }

  BmpFileHeaders headers;
  const LoadStatus read = ReadHeaders(source, headers, report);
  if (read == LoadStatus::kNotBmp && headers.file.bfType != kBmpSignature) {
    // Another kind of file: the image stays as it was.
    report.status = read;
    return false;
  }
  if (read != LoadStatus::kLoaded) {
    report.systemError = source.Error();
    return refuse(read);
  }
  const BmpInfoHeader& info = headers.info;
  xPelsPerMeter = info.biXPelsPerMeter;
  yPelsPerMeter = info.biYPelsPerMeter;

  const LoadStatus checked = CheckHeaders(headers);
  if (checked != LoadStatus::kLoaded) {
    return refuse(checked);
  }
  SetColorDepth(info.biBitCount);
  const std::size_t rowSize = RowSizeOf(headers);
  const std::int32_t bandRows = BandRows(static_cast<std::int64_t>(rowSize));
  std::unique_ptr<std::uint8_t[]> band(new (std::nothrow)
                                           std::uint8_t[BandBytes(rowSize, bandRows)]);
  if (!band || !SetDimensionsUnfilled(info.biWidth, info.biHeight)) {
    return refuse(LoadStatus::kOutOfMemory);
  }

  const SixteenBitMasks masks = ReadUpToRows(source, headers, palette, report);

  // Chosen after the palette is in: the indexed decoders take it from here.
  const std::unique_ptr<RowDecoder> decoder = MakeRowDecoder(*this, masks);
  if (!decoder) {
    return refuse(LoadStatus::kOutOfMemory);
  }
  ImageRows rows{*this, *decoder, rowSize};
  report.rowsRead = ReadBands(source, rowSize, height, band.get(), bandRows, rows);
  report.systemError = source.Error();
  return true;
}

bool BmpImage::LoadFile(const char* path, LoadReport& report) {
  FileSource source(path);
  return LoadFrom(source, source.OpenError(), report);
}

bool BmpImage::LoadFile(const char* path) {
  LoadReport report;
  return LoadFile(path, report);
}

bool BmpImage::LoadFile(const std::filesystem::path& path, LoadReport& report) {
  FileSource source(path);
  return LoadFrom(source, source.OpenError(), report);
}

bool BmpImage::LoadFile(const std::filesystem::path& path) {
  LoadReport report;
  return LoadFile(path, report);
}

bool BmpImage::LoadFromMemory(const void* data, std::size_t size, LoadReport& report) {
  MemorySource source(data, size);
  return LoadFrom(source, 0, report);
}

bool BmpImage::LoadFromMemory(const void* data, std::size_t size) {
  LoadReport report;
  return LoadFromMemory(data, size, report);
}

namespace {

LoadReport Check(FileSource& source) {
  LoadReport report;
  if (!source.IsOpen()) {
    report.status = LoadStatus::kCannotOpen;
    report.systemError = source.OpenError();
    return report;
  }
  BmpFileHeaders headers;
  report.status = ReadHeaders(source, headers, report);
  if (report.status != LoadStatus::kLoaded) {
    report.systemError = source.Error();
    return report;
  }
  report.status = CheckHeaders(headers);
  if (report.status != LoadStatus::kLoaded) {
    return report;
  }
  const BmpInfoHeader& info = headers.info;
  // The pixels' memory, reserved and handed back untouched (a 1 x 1 image
  // needs none).
  if (PixelCount(info.biWidth, info.biHeight) > 1) {
    void* pixels = AllocateLarge(PixelBlockBytes(info.biWidth, info.biHeight, sizeof(Pixel)));
    if (pixels == nullptr) {
      report.status = LoadStatus::kOutOfMemory;
      return report;
    }
    ReleaseLarge(pixels);
  }
  Pixel palette[kMaxPaletteEntries];
  ReadUpToRows(source, headers, palette, report);
  // Whole rows only: what the rows hold is not looked at.
  const std::size_t rowSize = RowSizeOf(headers);
  const std::int64_t rowBytes = source.Skip(RowsBytes(rowSize, info.biHeight));
  report.rowsRead = static_cast<std::int32_t>(rowBytes / static_cast<std::int64_t>(rowSize));
  report.systemError = source.Error();
  return report;
}

}  // namespace

LoadReport CheckBmpFile(const char* path) {
  FileSource source(path);
  return Check(source);
}

LoadReport CheckBmpFile(const std::filesystem::path& path) {
  FileSource source(path);
  return Check(source);
}

}  // namespace quarvel
