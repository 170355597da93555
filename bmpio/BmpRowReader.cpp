#include "bmpio/BmpRowReader.h"

#include <cstring>

#include <quarvel/StandardPalettes.h>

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

bool SmallOs2Header(std::uint32_t size) {
  return size == kOs2CoreHeaderSize || size == kOs2ShortHeaderSize;
}

// Information header sizes every-variant reading takes: OS/2 1.x, OS/2 2.x
// (16 to 64 bytes), and the Windows ones.
bool KnownHeaderSize(std::uint32_t size) {
  return size == kOs2CoreHeaderSize || (size >= kOs2ShortHeaderSize && size <= kOs2HeaderSize) ||
         size == kV4HeaderSize || size == kV5HeaderSize;
}

// OS/2 2.x headers: every size from 16 to 64 bytes but the Windows ones.
bool Os2TwoHeader(std::uint32_t size) {
  return size >= kOs2ShortHeaderSize && size <= kOs2HeaderSize && size != kInfoHeaderSize &&
         size != kV2HeaderSize && size != kV3HeaderSize;
}

std::uint32_t Word32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

constexpr ChannelMasks kDefaultSixteenBitMasks{0x7C00, 0x03E0, 0x001F, 0};

}  // namespace

std::size_t BmpRowReader::Input::Read(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::size_t fromKept = std::min(size, keptBytes - keptAt);
  std::memcpy(out, kept + keptAt, fromKept);
  keptAt += fromKept;
  std::size_t arrived = fromKept;
  if (arrived < size) arrived += inner.Read(out + fromKept, size - fromKept);
  if (arrived < size) atEnd = true;
  return arrived;
}

std::int64_t BmpRowReader::Input::Skip(std::int64_t count) {
  const auto fromKept = static_cast<std::size_t>(
      std::min<std::int64_t>(count, static_cast<std::int64_t>(keptBytes - keptAt)));
  keptAt += fromKept;
  std::int64_t skipped = static_cast<std::int64_t>(fromKept);
  if (skipped < count) skipped += inner.Skip(count - skipped);
  if (skipped < count) atEnd = true;
  return skipped;
}

std::int64_t BmpRowReader::Input::BytesLeft() {
  const std::int64_t left = inner.BytesLeft();
  return left < 0 ? left : left + static_cast<std::int64_t>(keptBytes - keptAt);
}

void BmpRowReader::Input::Keep(const std::uint8_t* bytes, std::size_t count) {
  keptBytes = std::min(count, sizeof kept);
  keptAt = 0;
  std::memcpy(kept, bytes, keptBytes);
  // The short read that ended the header stage is undone for these bytes.
  atEnd = false;
}

BmpRowReader::BmpRowReader(ByteSource& input, const LoadOptions& options)
    : source(input), everyVariant(options.everyVariant) {}

LoadStatus BmpRowReader::Open() {
  std::uint8_t bytes[kHeadersSize];
  const auto arrived = static_cast<std::int64_t>(source.Read(bytes, sizeof bytes));
  LoadStatus status = ReadHeadersDefault(bytes, arrived);
  otherKind = status == LoadStatus::kNotBmp && file.bfType != kBmpSignature;
  if (everyVariant && status != LoadStatus::kNotBmp) {
    status = ReadHeadersEveryVariant(bytes, arrived);
  }
  if (status != LoadStatus::kLoaded) {
    report.systemError = source.InnerError();
    return report.status = status;
  }
  headersArrived = true;
  return report.status = Accept();
}

// The 14-byte file header and the 40-byte information header (always 40
// bytes, whatever biSize says). kNotBmp for a file without the signature or
// shorter than the file header; kHeaderCutShort when the information header
// did not arrive whole.
LoadStatus BmpRowReader::ReadHeadersDefault(std::uint8_t* bytes, std::int64_t arrived) {
  report.bytesRead = arrived;
  ParseRecord(bytes, arrived, file, kFileHeaderFields);
  const bool complete =
      ParseRecord(bytes + kFileHeaderSize, arrived - kFileHeaderSize, info, kInfoHeaderFields);
  if (arrived >= 2) report.signature = file.bfType;
  report.infoHeaderSize = headerSize = info.biSize;
  report.compression = info.biCompression;
  report.bitCount = info.biBitCount;
  report.width = info.biWidth;
  report.height = info.biHeight;
  // An input too short for the signature keeps the preset one: it is then a
  // short header, not a file of another kind.
  if (file.bfType != kBmpSignature || arrived < kFileHeaderSize) {
    return LoadStatus::kNotBmp;
  }
  taken = kHeadersSize;
  if (complete) {
    return LoadStatus::kLoaded;
  }
  // A small OS/2 file can be shorter than a 40-byte information header; its
  // own header size is then the better cause.
  const bool sizeArrived = arrived >= kFileHeaderSize + 4;
  if (sizeArrived && SmallOs2Header(info.biSize)) {
    return LoadStatus::kHeaderSizeNotSupported;
  }
  return LoadStatus::kHeaderCutShort;
}

// Every-variant reading takes the header at its own size: OS/2 1.x fields
// of 16 bits, OS/2 2.x headers cut short (the fields they lack are 0), the
// masks inside 52- to 124-byte headers or after a 40-byte one.
LoadStatus BmpRowReader::ReadHeadersEveryVariant(std::uint8_t* bytes, std::int64_t arrived) {
  if (arrived < kFileHeaderSize + 4) return LoadStatus::kHeaderCutShort;
  if (!KnownHeaderSize(headerSize)) return LoadStatus::kHeaderSizeNotSupported;
  const std::int64_t headerEnd = kFileHeaderSize + static_cast<std::int64_t>(headerSize);
  if (headerSize < static_cast<std::uint32_t>(kInfoHeaderSize)) {
    if (arrived < headerEnd) return LoadStatus::kHeaderCutShort;
    const std::uint8_t* header = bytes + kFileHeaderSize;
    if (headerSize == kOs2CoreHeaderSize) {
      os2Core = true;
      info = BmpInfoHeader{};
      info.biSize = headerSize;
      info.biWidth = header[4] | (header[5] << 8);
      info.biHeight = header[6] | (header[7] << 8);
      info.biPlanes = static_cast<std::uint16_t>(header[8] | (header[9] << 8));
      info.biBitCount = static_cast<std::uint16_t>(header[10] | (header[11] << 8));
      // No resolution: unset.
      info.biXPelsPerMeter = 0;
      info.biYPelsPerMeter = 0;
    } else {
      // The fields past the header's own size are not the header's.
      for (const InfoHeaderField& field : kInfoHeaderFields) {
        if (field.offset + field.width > static_cast<std::int32_t>(headerSize)) {
          field.SetBits(info, 0);
        }
      }
    }
    // What came after the header is served again.
    source.Keep(bytes + headerEnd, static_cast<std::size_t>(arrived - headerEnd));
    taken = headerEnd;
  } else if (arrived < kHeadersSize) {
    return LoadStatus::kHeaderCutShort;
  }
  report.compression = info.biCompression;
  report.bitCount = info.biBitCount;
  report.width = info.biWidth;
  report.height = info.biHeight;

  // The masks: inside a header of 52 bytes or more, or after a 40-byte one.
  const bool bitFields = info.biCompression == kCompressionBitfields ||
                         info.biCompression == kCompressionAlphaBitfields;
  if (headerSize > static_cast<std::uint32_t>(kInfoHeaderSize)) {
    std::uint8_t extra[16] = {};
    const bool withMasks = !Os2TwoHeader(headerSize);
    const std::int64_t wanted =
        withMasks ? std::min<std::int64_t>(headerSize - kInfoHeaderSize, 16) : 0;
    if (static_cast<std::int64_t>(source.Read(extra, static_cast<std::size_t>(wanted))) < wanted) {
      return LoadStatus::kHeaderCutShort;
    }
    source.Skip(static_cast<std::int64_t>(headerSize) - kInfoHeaderSize - wanted);
    taken = headerEnd;
    if (withMasks && bitFields) {
      masksInHeader = true;
      format.masks = ChannelMasks{Word32(extra), Word32(extra + 4), Word32(extra + 8),
                                  wanted >= 16 ? Word32(extra + 12) : 0};
    }
  } else if (headerSize == static_cast<std::uint32_t>(kInfoHeaderSize) && bitFields &&
             (info.biBitCount == 16 || info.biBitCount == 32)) {
    std::uint8_t block[16] = {};
    const std::size_t wanted = info.biCompression == kCompressionAlphaBitfields ? 16 : 12;
    const std::size_t got = source.Read(block, wanted);
    report.maskWords = static_cast<std::int32_t>(wanted / 4);
    report.maskWordsRead = static_cast<std::int32_t>(got / 4);
    format.masks = ChannelMasks{Word32(block), Word32(block + 4), Word32(block + 8),
                                wanted == 16 ? Word32(block + 12) : 0};
    taken += static_cast<std::int64_t>(wanted);
    masksInHeader = true;
  }
  return LoadStatus::kLoaded;
}

// One ordered chain of causes. Every-variant reading first asks for a header
// it knows; without it, a refused file whose header is a short OS/2 one is
// refused for that header, which makes every later field meaningless.
LoadStatus BmpRowReader::Accept() {
  const std::uint32_t compression = info.biCompression;
  const std::int32_t bits = info.biBitCount;
  const bool os2Two = Os2TwoHeader(headerSize);
  const bool rleRows = everyVariant && !os2Core &&
                       ((compression == kCompressionRle8 && bits == 8) ||
                        (compression == kCompressionRle4 && bits == 4));
  // OS/2 2.x headers give 3 another meaning (Huffman 1D).
  const bool bitFields = everyVariant
                             ? !os2Core && !(os2Two && compression == kCompressionBitfields) &&
                                   (compression == kCompressionBitfields ||
                                    compression == kCompressionAlphaBitfields) &&
                                   (bits == 16 || bits == 32)
                             : compression == kCompressionBitfields && bits == 16;
  const bool knownCompression = compression == kCompressionRgb || rleRows || bitFields;
  const std::int64_t rows =
      info.biHeight < 0 ? -static_cast<std::int64_t>(info.biHeight) : info.biHeight;
  LoadStatus cause = LoadStatus::kLoaded;
  if (info.biHeight < 0 && (!everyVariant || rleRows)) {
    cause = LoadStatus::kTopDown;
  } else if (!knownCompression) {
    cause = LoadStatus::kCompressionNotSupported;
  } else if (!IsSupportedDepth(bits)) {
    cause = LoadStatus::kDepthNotSupported;
  } else if (info.biWidth <= 0 || info.biHeight == 0) {
    cause = LoadStatus::kSizeNotPositive;
  } else if (!RowBitsFit(bits, info.biWidth) ||
             rows * static_cast<std::int64_t>(info.biWidth) > kMaxPixelCount) {
    // The row arithmetic works on depth x width as a 32-bit value.
    cause = LoadStatus::kOverLimit;
  } else if (everyVariant && bitFields && !UsableMasks(format.masks, bits)) {
    cause = LoadStatus::kMasksNotSupported;
  }
  if (cause != LoadStatus::kLoaded) {
    return !everyVariant && SmallOs2Header(headerSize) ? LoadStatus::kHeaderSizeNotSupported
                                                       : cause;
  }

  depth = bits;
  width = info.biWidth;
  height = static_cast<std::int32_t>(rows);
  topDown = info.biHeight < 0;
  format.bits = bits;
  if (rleRows) {
    format.form = RowForm::kIndexRows;
    rowSize = static_cast<std::size_t>(width);
  } else {
    rowSize = static_cast<std::size_t>(PaddedRowSize(bits, width));
    if (bits == 16 && !everyVariant) {
      format.form = RowForm::kSixteenBitWords;
    } else if (bits == 16 || (bits == 32 && bitFields)) {
      format.form = RowForm::kBitFields;
      if (!bitFields) format.masks = kDefaultSixteenBitMasks;
    }
  }
  if (format.form == RowForm::kBitFields) {
    report.redMask = format.masks.red;
    report.greenMask = format.masks.green;
    report.blueMask = format.masks.blue;
    report.alphaMask = format.masks.alpha;
  }
  if (IsIndexedDepth(depth)) {
    const Pixel* standard = StandardPalette(depth);
    std::copy(standard, standard + (1 << depth), palette);
  }
  if (everyVariant) {
    report.width = width;
    report.height = info.biHeight;
    // What the default reader would have refused this file for.
    if (os2Core || (os2Two && headerSize < static_cast<std::uint32_t>(kInfoHeaderSize))) {
      report.variants |= kVariantOs2Header;
    }
    if (topDown) report.variants |= kVariantTopDown;
    if (rleRows) report.variants |= kVariantRle;
    if (bitFields && (bits == 32 || compression == kCompressionAlphaBitfields)) {
      report.variants |= kVariantBitFields;
    }
  }
  return LoadStatus::kLoaded;
}

// The palette stage of the default reader: its entry count comes from
// bfOffBits (after a V4 or V5 header, from the end of that header), at most
// 2^depth; entries that arrive whole are stored, those the input ends inside
// keep the standard palette's, and entries past the count become white.
void BmpRowReader::ReadPaletteDefault() {
  const std::int64_t fullPalette = std::int64_t{1} << depth;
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
  taken += count * kPaletteEntrySize;
}

// Every-variant reading: the palette follows the header (and its masks);
// biClrUsed entries, or 2^depth, as far as bfOffBits leaves room; OS/2 1.x
// entries are 3 bytes.
void BmpRowReader::ReadPaletteEveryVariant() {
  const std::int64_t fullPalette = std::int64_t{1} << depth;
  const std::int64_t entrySize = os2Core ? 3 : kPaletteEntrySize;
  std::int64_t count =
      info.biClrUsed != 0 ? std::min<std::int64_t>(info.biClrUsed, fullPalette) : fullPalette;
  if (file.bfOffBits > taken) {
    count = std::min<std::int64_t>(count, (file.bfOffBits - taken) / entrySize);
  }
  report.paletteEntries = static_cast<std::int32_t>(count);
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint8_t entry[4] = {};
    if (!source.AtEnd() && static_cast<std::int64_t>(source.Read(
                               entry, static_cast<std::size_t>(entrySize))) == entrySize) {
      palette[i] = Pixel{entry[0], entry[1], entry[2], entry[3]};
      ++report.paletteEntriesRead;
    }
  }
  std::fill(palette + count, palette + fullPalette, kWhite);
  taken += count * entrySize;
}

LoadStatus BmpRowReader::ReadUpToRows() {
  if (IsIndexedDepth(depth)) {
    if (everyVariant) {
      ReadPaletteEveryVariant();
    } else {
      ReadPaletteDefault();
    }
  }
  if (format.form == RowForm::kSixteenBitWords) {
    if (info.biCompression == kCompressionBitfields) {
      report.maskWords = 3;
      format.sixteenBit = ReadMaskBlock(source, report.maskWordsRead);
      taken += kMaskBlockSize;
    }
    report.redMask = format.sixteenBit.red;
    report.greenMask = format.sixteenBit.green;
    report.blueMask = format.sixteenBit.blue;
  }
  // An offset pointing back is ignored: the rows follow what was taken.
  if (file.bfOffBits >= taken) {
    source.Skip(file.bfOffBits - taken);
  }
  if (format.form == RowForm::kIndexRows) {
    rle.reset(new (std::nothrow) RleSource(source, width, height, depth == 4));
    if (!rle || !rle->Ready()) return LoadStatus::kOutOfMemory;
  }
  return LoadStatus::kLoaded;
}

bool BmpRowReader::AllocateBand(std::int32_t rows) {
  bandRows = std::max(rows, 1);
  band.reset(new (std::nothrow) std::uint8_t[BandBytes(rowSize, bandRows)]);
  return band != nullptr;
}

bool BmpRowReader::AllocateLoadBand() {
  // A row of more than a few MiB comes in pieces: the widest would otherwise
  // want a quarter of the pixels' memory again.
  constexpr std::size_t kMostRowBytes = std::size_t{4} << 20;
  return rowSize <= kMostRowBytes ? AllocateBand(BandRows(static_cast<std::int64_t>(rowSize)))
                                  : AllocateBandWithin(kMostRowBytes);
}

bool BmpRowReader::AllocateBandWithin(std::size_t mostBytes) {
  if (rowSize <= mostBytes) {
    return AllocateBand(static_cast<std::int32_t>(std::max<std::size_t>(
        1, std::min<std::size_t>(mostBytes / rowSize, static_cast<std::size_t>(height)))));
  }
  const auto fitting = static_cast<std::int32_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(mostBytes) * 8 / BandBits(), static_cast<std::int64_t>(width)));
  pieceColumns = std::max(fitting / kPieceColumnsStep * kPieceColumnsStep, kPieceColumnsStep);
  bandRows = 1;
  // The last piece runs to the row's end: up to a pad word more; RLE pieces
  // hold a run that crosses their end.
  const std::size_t extra = format.form == RowForm::kIndexRows ? RleSource::kPieceSpill : 4;
  band.reset(new (std::nothrow) std::uint8_t[ColumnByte(pieceColumns) + extra]);
  return band != nullptr;
}

void BmpRowReader::NotePiece(const RowBand& piece) {
  if (format.form == RowForm::kSixteenBitWords) {
    lastWord = SixteenBitWordAt(piece.rows, piece.columns - 1);
    haveWord = true;
  }
}

// The input ended `bytes` into the piece of row y that starts at column
// firstX: at 16 bits its whole words stand, else the row is all fill from
// the first column that did not go out.
CutRow BmpRowReader::CutInPiece(std::size_t bytes, std::int32_t y, std::int32_t firstX) {
  CutRow cut{band.get(), y, firstX, kWhite, topDown, firstX};
  const std::size_t pieceBytes = ColumnByte(std::min(pieceColumns, width - firstX)) + 4;
  std::memset(band.get() + bytes, 0, pieceBytes - bytes);
  if (format.form == RowForm::kSixteenBitWords) {
    const auto words =
        static_cast<std::int32_t>(std::min(bytes / 2, static_cast<std::size_t>(width - firstX)));
    cut.kept = firstX + words;
    if (words > 0) {
      lastWord = SixteenBitWordAt(band.get(), words - 1);
      haveWord = true;
    }
    if (haveWord) cut.fill = SixteenBitWordDecoder(format.sixteenBit).Decode(lastWord);
  }
  return cut;
}

void BmpRowReader::NoteRows(const RowBand& rows) {
  if (format.form == RowForm::kSixteenBitWords) {
    lastWord =
        SixteenBitWordAt(rows.rows + static_cast<std::size_t>(rows.count - 1) * rowSize, width - 1);
    haveWord = true;
  }
}

CutRow BmpRowReader::CutAt(std::uint8_t* row, std::size_t bytes, std::int32_t y) {
  CutRow cut{row, y, 0, kWhite, topDown};
  // What did not arrive of the row is not left as an earlier band had it.
  if (!rle) std::memset(row + bytes, 0, rowSize - bytes);
  if (rle) {
    cut.kept = rle->CutPixels();
  } else if (format.form == RowForm::kSixteenBitWords) {
    // The whole words of the cut row count; the rest repeats the last one.
    cut.kept = static_cast<std::int32_t>(std::min(bytes, 2 * static_cast<std::size_t>(width)) / 2);
    if (cut.kept > 0) {
      lastWord = SixteenBitWordAt(row, cut.kept - 1);
      haveWord = true;
    }
    if (haveWord) cut.fill = SixteenBitWordDecoder(format.sixteenBit).Decode(lastWord);
  }
  return cut;
}

void BmpRowReader::SkipRows() {
  if (!rle) {
    // Whole rows only: what the rows hold is not looked at.
    const std::int64_t rowBytes = source.Skip(RowsBytes(rowSize, height));
    report.rowsRead = static_cast<std::int32_t>(rowBytes / static_cast<std::int64_t>(rowSize));
    report.systemError = source.InnerError();
    return;
  }
  struct Counting {
    void Rows(const RowBand&) {}
    void CutShort(const CutRow&) {}
    bool Done() const { return false; }
  } counting;
  if (!AllocateLoadBand()) {
    report.status = LoadStatus::kOutOfMemory;
    return;
  }
  ReadRows(counting);
}

}  // namespace quarvel
