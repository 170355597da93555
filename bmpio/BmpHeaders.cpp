#include "bmpio/BmpHeaders.h"

namespace quarvel {

std::uint32_t ReverseBytes32(std::uint32_t value) {
  return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
         ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

std::uint16_t ReverseBytes16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

namespace {

template <typename Record, std::size_t kCount>
void ReverseFields(Record& record, const HeaderField<Record> (&fields)[kCount]) {
  for (const HeaderField<Record>& field : fields) {
    const std::uint32_t bits = field.Bits(record);
    field.SetBits(record, field.width == 2 ? ReverseBytes16(static_cast<std::uint16_t>(bits))
                                           : ReverseBytes32(bits));
  }
}

}  // namespace

void BmpFileHeader::ReverseByteOrder() {
  ReverseFields(*this, kFileHeaderFields);
}

void BmpInfoHeader::ReverseByteOrder() {
  ReverseFields(*this, kInfoHeaderFields);
}

bool GuardedRead(void* buffer, std::size_t itemSize, std::size_t count, std::FILE* stream) {
  if (std::feof(stream)) {
    return false;
  }
  return std::fread(buffer, itemSize, count, stream) >= count;
}

}  // namespace quarvel
