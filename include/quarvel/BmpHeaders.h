// The BMP header records, their layout in the file, and their byte order.
#pragma once

#include <cstdint>

namespace quarvel {

// On-disk layout.
constexpr std::int32_t kFileHeaderSize = 14;
constexpr std::int32_t kInfoHeaderSize = 40;
constexpr std::int32_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;  // 54
constexpr std::int32_t kPaletteEntrySize = 4;
constexpr std::int32_t kMaskBlockSize = 12;
constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM" read little-endian
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitfields = 3;
constexpr std::uint32_t kCompressionJpeg = 4;
constexpr std::uint32_t kCompressionPng = 5;
constexpr std::uint32_t kCompressionAlphaBitfields = 6;
// Information header sizes: the later Windows versions, whose first 40 bytes
// are the header above, and the OS/2 variants: 1.x, and 2.x cut short or
// whole.
constexpr std::uint32_t kV2HeaderSize = 52;
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kOs2CoreHeaderSize = 12;
constexpr std::uint32_t kOs2ShortHeaderSize = 16;
constexpr std::uint32_t kOs2HeaderSize = 64;

// The 14-byte file header. Fields not set by construction start at 0.
struct BmpFileHeader {
  std::uint16_t bfType = kBmpSignature;
  std::uint32_t bfSize = 0;
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;

  // Reverses the bytes of every field within its own width.
  void ReverseByteOrder();
};

// The 40-byte information header. Fields not set by construction start at 0.
struct BmpInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = kCompressionRgb;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 3780;
  std::int32_t biYPelsPerMeter = 3780;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;

  void ReverseByteOrder();
};

// One field of a header record: its name, its place and width in the file,
// and the member that holds it (exactly one of the three is set). The tables
// below describe each record once; reading, writing, byte reversal and
// printing all walk them.
template <typename Record>
struct HeaderField {
  const char* name;
  std::int32_t offset;  // from the start of the record in the file
  std::int32_t width;   // bytes: 2 or 4
  std::uint16_t Record::*unsigned16;
  std::uint32_t Record::*unsigned32;
  std::int32_t Record::*signed32;

  // The field's value, sign included.
  std::int64_t Value(const Record& record) const {
    if (unsigned16 != nullptr) return record.*unsigned16;
    if (unsigned32 != nullptr) return record.*unsigned32;
    return record.*signed32;
  }
  // The field's bits as the file holds them (before the byte order).
  std::uint32_t Bits(const Record& record) const {
    if (unsigned16 != nullptr) return record.*unsigned16;
    if (unsigned32 != nullptr) return record.*unsigned32;
    return static_cast<std::uint32_t>(record.*signed32);
  }
  void SetBits(Record& record, std::uint32_t bits) const {
    if (unsigned16 != nullptr) {
      record.*unsigned16 = static_cast<std::uint16_t>(bits);
    } else if (unsigned32 != nullptr) {
      record.*unsigned32 = bits;
    } else {
      record.*signed32 = static_cast<std::int32_t>(bits);
    }
  }
};

using FileHeaderField = HeaderField<BmpFileHeader>;
using InfoHeaderField = HeaderField<BmpInfoHeader>;

inline constexpr FileHeaderField kFileHeaderFields[] = {
    {"bfType", 0, 2, &BmpFileHeader::bfType, nullptr, nullptr},
    {"bfSize", 2, 4, nullptr, &BmpFileHeader::bfSize, nullptr},
    {"bfReserved1", 6, 2, &BmpFileHeader::bfReserved1, nullptr, nullptr},
    {"bfReserved2", 8, 2, &BmpFileHeader::bfReserved2, nullptr, nullptr},
    {"bfOffBits", 10, 4, nullptr, &BmpFileHeader::bfOffBits, nullptr},
};

inline constexpr InfoHeaderField kInfoHeaderFields[] = {
    {"biSize", 0, 4, nullptr, &BmpInfoHeader::biSize, nullptr},
    {"biWidth", 4, 4, nullptr, nullptr, &BmpInfoHeader::biWidth},
    {"biHeight", 8, 4, nullptr, nullptr, &BmpInfoHeader::biHeight},
    {"biPlanes", 12, 2, &BmpInfoHeader::biPlanes, nullptr, nullptr},
    {"biBitCount", 14, 2, &BmpInfoHeader::biBitCount, nullptr, nullptr},
    {"biCompression", 16, 4, nullptr, &BmpInfoHeader::biCompression, nullptr},
    {"biSizeImage", 20, 4, nullptr, &BmpInfoHeader::biSizeImage, nullptr},
    {"biXPelsPerMeter", 24, 4, nullptr, nullptr, &BmpInfoHeader::biXPelsPerMeter},
    {"biYPelsPerMeter", 28, 4, nullptr, nullptr, &BmpInfoHeader::biYPelsPerMeter},
    {"biClrUsed", 32, 4, nullptr, &BmpInfoHeader::biClrUsed, nullptr},
    {"biClrImportant", 36, 4, nullptr, &BmpInfoHeader::biClrImportant, nullptr},
};

// What a biCompression value means, given the header it comes with (OS/2
// 2.x headers, 64 bytes, give 3 and 4 meanings of their own): "none",
// "RLE8", "RLE4", "bit fields", "JPEG", "PNG", "alpha bit fields", "Huffman
// 1D (OS/2)", "RLE24 (OS/2)" or "unknown".
const char* CompressionName(std::uint32_t compression, std::uint32_t infoHeaderSize);

// The kind of information header a biSize value names, such as
// "BITMAPINFOHEADER", "BITMAPV5HEADER" or "OS/2 1.x"; "unknown" otherwise.
const char* InfoHeaderName(std::uint32_t infoHeaderSize);

std::uint32_t ReverseBytes32(std::uint32_t value);
std::uint16_t ReverseBytes16(std::uint16_t value);

}  // namespace quarvel
