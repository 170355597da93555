// Why a BMP file did or did not load, and what of it arrived.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quarvel {

enum class LoadStatus : std::uint8_t {
  kLoaded,                  // accepted; see LoadReport for what arrived
  kCannotOpen,              // the system's error number is in the report
  kNotBmp,                  // no "BM" signature, or shorter than the file header
  kHeaderCutShort,          // the input ends inside the information header
  kHeaderSizeNotSupported,  // an OS/2 1.x header (12 bytes), or a 16-byte OS/2 2.x header
                            // whose file fails the checks (64-byte ones are read)
  kTopDown,                 // negative height: rows stored from the top
  kCompressionNotSupported,
  kDepthNotSupported,
  kSizeNotPositive,  // width or height of 0, or a negative width
  kOverLimit,        // more than 2^28 pixels, or a row over 32 bits
  kOutOfMemory,
};

// A short text for each status, such as "top-down rows are not supported".
const char* LoadStatusText(LoadStatus status);

// What a load found. The header fields are those of the file as far as it
// held them; the counts say what arrived of an accepted file.
struct LoadReport {
  LoadStatus status = LoadStatus::kLoaded;
  int systemError = 0;               // for kCannotOpen, or a read that failed
  std::int64_t bytesRead = 0;        // of the headers, for kNotBmp and kHeaderCutShort
  std::uint16_t signature = 0;       // the first two bytes, little-endian, once they arrived
  std::uint32_t infoHeaderSize = 0;  // biSize
  std::uint32_t compression = 0;     // biCompression
  std::int32_t bitCount = 0;         // biBitCount
  std::int32_t width = 0;            // biWidth
  std::int32_t height = 0;           // biHeight
  std::int32_t rowsRead = 0;         // whole rows that arrived, counted from the bottom
  std::int32_t paletteEntries = 0;   // palette entries the file was to hold
  std::int32_t paletteEntriesRead = 0;
  std::int32_t maskWords = 0;  // 3 for a 16-bit file with bit fields
  std::int32_t maskWordsRead = 0;

  bool Loaded() const { return status == LoadStatus::kLoaded; }
  // Accepted, with every palette entry, mask and row that the headers declare.
  bool Complete() const {
    return Loaded() && rowsRead == height && paletteEntriesRead == paletteEntries &&
           maskWordsRead == maskWords;
  }
};

// The cause in words, for people: for example "RLE8 compression is not
// supported", "No such file or directory", "the header declares 30000 x
// 30000 pixels, over the limit of 268435456", or, for a load cut short, "the
// file ends after 12 of 64 rows".
std::string DescribeLoad(const LoadReport& report);

// What LoadFile would report for a file, without loading its pixels: the
// same checks in the same order, the rows that would arrive counted instead
// of decoded. Memory for the pixels is reserved and given back at once, so
// that a file the load could not hold reports kOutOfMemory here too.
LoadReport CheckBmpFile(const char* path);
LoadReport CheckBmpFile(const std::filesystem::path& path);

}  // namespace quarvel
