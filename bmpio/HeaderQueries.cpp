// A file's headers without loading its pixels. Nothing is validated.
#include <quarvel/HeaderQueries.h>

#include <cstdint>

#include "bmpio/ByteStream.h"
#include "bmpio/HeaderIo.h"

namespace quarvel {
namespace {

// The first 54 bytes of the file, or as many as it has; -1 when it cannot be
// opened.
std::int64_t ReadHeaderBytes(const char* path, std::uint8_t (&bytes)[kHeadersSize]) {
  FileSource source(path);
  if (!source.IsOpen()) {
    return -1;
  }
  return static_cast<std::int64_t>(source.Read(bytes, sizeof bytes));
}

}  // namespace

BmpFileHeader ReadFileHeaderOf(const char* path) {
  BmpFileHeader header;
  std::uint8_t bytes[kHeadersSize];
  const std::int64_t arrived = ReadHeaderBytes(path, bytes);
  if (arrived < 0) {
    header.bfType = 0;
    return header;
  }
  ParseRecord(bytes, arrived, header, kFileHeaderFields);
  return header;
}

BmpInfoHeader ReadInfoHeaderOf(const char* path) {
  BmpInfoHeader header;
  std::uint8_t bytes[kHeadersSize];
  const std::int64_t arrived = ReadHeaderBytes(path, bytes);
  // The file header is passed over uninterpreted.
  ParseRecord(bytes + kFileHeaderSize, arrived - kFileHeaderSize, header, kInfoHeaderFields);
  return header;
}

std::int32_t ColorDepthOf(const char* path) {
  return ReadInfoHeaderOf(path).biBitCount;
}

}  // namespace quarvel
