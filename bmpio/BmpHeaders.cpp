/*
 * Provides byte-order reversal for the two header records, driven by their field tables, readable
 * names for compression codes and info header sizes, and an fread wrapper that stops at
 * end-of-file.
 */
#include <quarvel/BmpHeaders.h>

namespace quarvel {

std::uint32_t ReverseBytes32(std::uint32_t value) {
  return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
         ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

std::uint16_t ReverseBytes16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

namespace {

// Each field's bits are read, byte-reversed by width, and written back. Any width other than 2 is
// treated as 4 bytes.
template <typename Record, std::size_t kCount>
void ReverseFields(Record& record, const HeaderField<Record> (&fields)[kCount]) {
  for (const HeaderField<Record>& field : fields) {
    const std::uint32_t bits = field.Bits(record);
    field.SetBits(record, field.width == 2 ? ReverseBytes16(static_cast<std::uint16_t>(bits))
                                           : ReverseBytes32(bits));
  }
}

}  // namespace

const char* CompressionName(std::uint32_t compression, std::uint32_t infoHeaderSize) {
  // OS/2 2.x headers give codes 3 and 4 other meanings. For example, compression 3 with size
  // kOs2HeaderSize is named Huffman 1D.
  const bool os2 = infoHeaderSize == kOs2HeaderSize;
  switch (compression) {
    case kCompressionRgb:
      return "none";
    case kCompressionRle8:
      return "RLE8";
    case kCompressionRle4:
      return "RLE4";
    case kCompressionBitfields:
      return os2 ? "Huffman 1D (OS/2)" : "bit fields";
    case kCompressionJpeg:
      return os2 ? "RLE24 (OS/2)" : "JPEG";
    case kCompressionPng:
      return "PNG";
    case kCompressionAlphaBitfields:
      return "alpha bit fields";
    default:
      return "unknown";
  }
}

const char* InfoHeaderName(std::uint32_t infoHeaderSize) {
  switch (infoHeaderSize) {
    case kOs2CoreHeaderSize:
      return "OS/2 1.x";
    case kOs2ShortHeaderSize:
    // Both OS/2 2.x header sizes report the same name.
    case kOs2HeaderSize:
      return "OS/2 2.x";
    case kInfoHeaderSize:
      return "BITMAPINFOHEADER";
    case kV2HeaderSize:
      return "BITMAPV2INFOHEADER";
    case kV3HeaderSize:
      return "BITMAPV3INFOHEADER";
    case kV4HeaderSize:
      return "BITMAPV4HEADER";
    case kV5HeaderSize:
      return "BITMAPV5HEADER";
    default:
      return "unknown";
  }
}

void BmpFileHeader::ReverseByteOrder() {
  ReverseFields(*this, kFileHeaderFields);
}

void BmpInfoHeader::ReverseByteOrder() {
  ReverseFields(*this, kInfoHeaderFields);
}

bool GuardedRead(void* buffer, std::size_t itemSize, std::size_t count, std::FILE* stream) {
  // Returns false once end-of-file is set, without reading. Otherwise it returns true only when
  // all `count` items arrived.
  if (std::feof(stream)) {
    return false;
  }
  return std::fread(buffer, itemSize, count, stream) >= count;
}

}  // namespace quarvel
