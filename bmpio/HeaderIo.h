// Header records to and from bytes, field by field through the tables of
// quarvel/BmpHeaders.h: little-endian in the file whatever the host's order.
#pragma once

#include <cstddef>
#include <cstdint>

#include <quarvel/BmpHeaders.h>

namespace quarvel {

// Takes the record's fields from the first `available` bytes of it (any
// count, negative included). A field those bytes end inside, and every field
// after it, keeps its value. True when every field was there.
template <typename Record, std::size_t kCount>
bool ParseRecord(const std::uint8_t* bytes, std::int64_t available, Record& record,
                 const HeaderField<Record> (&fields)[kCount]) {
  for (const HeaderField<Record>& field : fields) {
    if (field.offset + field.width > available) {
      return false;
    }
    std::uint32_t bits = 0;
    for (std::int32_t i = field.width; i-- > 0;) bits = (bits << 8) | bytes[field.offset + i];
    field.SetBits(record, bits);
  }
  return true;
}

// The record's bytes as the file holds them; `out` has room for the record.
template <typename Record, std::size_t kCount>
void StoreRecord(const Record& record, const HeaderField<Record> (&fields)[kCount],
                 std::uint8_t* out) {
  for (const HeaderField<Record>& field : fields) {
    std::uint32_t bits = field.Bits(record);
    for (std::int32_t i = 0; i < field.width; ++i, bits >>= 8) {
      out[field.offset + i] = static_cast<std::uint8_t>(bits & 0xFF);
    }
  }
}

}  // namespace quarvel
