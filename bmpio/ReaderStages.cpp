#include "bmpio/ReaderStages.h"

#include "bmpio/HeaderIo.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

// bfOffBits - 54 as a signed 32-bit value: offsets past 2^31 + 53 come out
// negative, as they would in 32-bit arithmetic.
std::int32_t OffsetPastHeaders(std::uint32_t bfOffBits) {
  const std::uint32_t difference = bfOffBits - static_cast<std::uint32_t>(kHeadersSize);
  return difference > 0x7FFFFFFFu
             ? static_cast<std::int32_t>(static_cast<std::int64_t>(difference) - 0x100000000LL)
             : static_cast<std::int32_t>(difference);
}

bool Accepted(const BmpInfoHeader& info) {
  const std::int32_t depth = info.biBitCount;
  if (info.biCompression != kCompressionRgb && info.biCompression != kCompressionBitfields) {
    return false;
  }
  if (info.biCompression == kCompressionBitfields && depth != 16) {
    return false;
  }
  if (!IsSupportedDepth(depth) || info.biWidth <= 0 || info.biHeight <= 0) {
    return false;
  }
  // The row arithmetic works on depth x width as a 32-bit value.
  return RowBitsFit(depth, info.biWidth) &&
         PixelCount(info.biWidth, info.biHeight) <= kMaxPixelCount;
}

}  // namespace

LoadStatus ReadHeaders(ByteSource& source, BmpFileHeaders& headers, LoadReport& report) {
  std::uint8_t bytes[kHeadersSize];
  const auto arrived = static_cast<std::int64_t>(source.Read(bytes, sizeof bytes));
  report.bytesRead = arrived;
  ParseRecord(bytes, arrived, headers.file, kFileHeaderFields);
  const bool complete = ParseRecord(bytes + kFileHeaderSize, arrived - kFileHeaderSize,
                                    headers.info, kInfoHeaderFields);
  if (arrived >= 2) report.signature = headers.file.bfType;
  report.infoHeaderSize = headers.info.biSize;
  report.compression = headers.info.biCompression;
  report.bitCount = headers.info.biBitCount;
  report.width = headers.info.biWidth;
  report.height = headers.info.biHeight;
  // An input too short for the signature keeps the preset one: it is then a
  // short header, not a file of another kind.
  if (headers.file.bfType != kBmpSignature || arrived < kFileHeaderSize) {
    return LoadStatus::kNotBmp;
  }
  if (complete) {
    return LoadStatus::kLoaded;
  }
  // A small OS/2 file can be shorter than a 40-byte information header; its
  // own header size is then the better cause.
  const bool sizeArrived = arrived >= kFileHeaderSize + 4;
  if (sizeArrived &&
      (headers.info.biSize == kOs2CoreHeaderSize || headers.info.biSize == kOs2ShortHeaderSize)) {
    return LoadStatus::kHeaderSizeNotSupported;
  }
  return LoadStatus::kHeaderCutShort;
}

LoadStatus CheckHeaders(const BmpFileHeaders& headers) {
  const BmpInfoHeader& info = headers.info;
  if (Accepted(info)) {
    return LoadStatus::kLoaded;
  }
  // Refused: name the first cause a reader of the file would look for. An
  // OS/2 header shorter than 40 bytes makes every later field meaningless.
  if (info.biSize == kOs2CoreHeaderSize || info.biSize == kOs2ShortHeaderSize) {
    return LoadStatus::kHeaderSizeNotSupported;
  }
  if (info.biHeight < 0) {
    return LoadStatus::kTopDown;
  }
  if (info.biCompression != kCompressionRgb &&
      (info.biCompression != kCompressionBitfields || info.biBitCount != 16)) {
    return LoadStatus::kCompressionNotSupported;
  }
  if (!IsSupportedDepth(info.biBitCount)) {
    return LoadStatus::kDepthNotSupported;
  }
  if (info.biWidth <= 0 || info.biHeight <= 0) {
    return LoadStatus::kSizeNotPositive;
  }
  return LoadStatus::kOverLimit;
}

std::size_t RowSizeOf(const BmpFileHeaders& headers) {
  return static_cast<std::size_t>(PaddedRowSize(headers.info.biBitCount, headers.info.biWidth));
}

namespace {

// The palette stage of ReadUpToRows; returns the offset of the first byte
// not taken.
std::int64_t ReadPalette(ByteSource& source, const BmpFileHeaders& headers, Pixel* palette,
                         LoadReport& report) {
  const BmpFileHeader& file = headers.file;
  const BmpInfoHeader& info = headers.info;
  std::int64_t taken = kHeadersSize;
  const std::int64_t fullPalette = std::int64_t{1} << info.biBitCount;
  std::int64_t count = 0;
  if (info.biSize > static_cast<std::uint32_t>(kInfoHeaderSize) &&
      kFileHeaderSize + static_cast<std::int64_t>(info.biSize) <= file.bfOffBits) {
    // A V4 or V5 header: its palette follows the whole header.
    source.Skip(static_cast<std::int64_t>(info.biSize) - kInfoHeaderSize);
    taken = kFileHeaderSize + static_cast<std::int64_t>(info.biSize);
    count = (static_cast<std::int64_t>(file.bfOffBits) - taken) / kPaletteEntrySize;
  } else {
    count = std::max(OffsetPastHeaders(file.bfOffBits) / kPaletteEntrySize, 0);
  }
  count = std::min(count, fullPalette);
  report.paletteEntries = static_cast<std::int32_t>(count);
  for (std::int64_t i = 0; i < count; ++i) {
    Pixel entry;
    if (!source.AtEnd() && source.Read(&entry, kPaletteEntrySize) == kPaletteEntrySize) {
      palette[i] = entry;
      ++report.paletteEntriesRead;
    }
  }
  std::fill(palette + count, palette + fullPalette, kWhite);
  return taken + count * kPaletteEntrySize;
}

}  // namespace

SixteenBitMasks ReadUpToRows(ByteSource& source, const BmpFileHeaders& headers, Pixel* palette,
                             LoadReport& report) {
  const BmpInfoHeader& info = headers.info;
  std::int64_t taken = kHeadersSize;
  if (IsIndexedDepth(info.biBitCount)) {
    taken = ReadPalette(source, headers, palette, report);
  }
  SixteenBitMasks masks;
  if (info.biBitCount == 16 && info.biCompression == kCompressionBitfields) {
    report.maskWords = 3;
    masks = ReadMaskBlock(source, report.maskWordsRead);
    taken += kMaskBlockSize;
  }
  if (headers.file.bfOffBits >= taken) {
    source.Skip(headers.file.bfOffBits - taken);
  }
  return masks;
}

}  // namespace quarvel
