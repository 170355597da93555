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
  // Only with every-variant reading:
  kMasksNotSupported,  // bit-field masks that overlap or are not contiguous
};

// How a load reads. The default reads what the library has always read, the
// same way; everyVariant also reads top-down rows, RLE8 and RLE4, bit fields
// of any layout at 16 and 32 bits (alpha included), and OS/2 headers, and
// scales every bit-field channel to 8 bits as v x 255 / max, rounded, the
// 5-5-5 default of 16-bit files included.
struct LoadOptions {
  bool everyVariant = false;
};

// What a file needed of every-variant reading (LoadReport::variants): the
// parts the default reader refuses.
enum LoadVariant : std::uint32_t {
  kVariantTopDown = 1u << 0,
  kVariantRle = 1u << 1,
  kVariantOs2Header = 1u << 2,
  kVariantBitFields = 1u << 3,  // bit fields at 32 bits, or alpha bit fields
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
  // The masks a 16- or 32-bit file declares (the defaults for 16 bits
  // without bit fields); 0 for other files.
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  std::uint32_t alphaMask = 0;
  // LoadVariant bits: what an accepted file needed of every-variant reading.
  std::uint32_t variants = 0;

  bool Loaded() const { return status == LoadStatus::kLoaded; }
  // Accepted, with every palette entry, mask and row that the headers declare.
  bool Complete() const {
    return Loaded() && rowsRead == Rows() && paletteEntriesRead == paletteEntries &&
           maskWordsRead == maskWords;
  }
  // The image's rows: the height, also for rows stored top-down.
  std::int32_t Rows() const { return height < 0 ? -height : height; }
  bool NeededEveryVariant() const { return variants != 0; }
};

// The cause in words, for people: for example "RLE8 compression is not
// supported", "No such file or directory", "the header declares 30000 x
// 30000 pixels, over the limit of 268435456", or, for a load cut short, "the
// file ends after 12 of 64 rows".
std::string DescribeLoad(const LoadReport& report);

// What LoadFile would report for a file with the same options, without
// loading its pixels: the same checks in the same order, the rows that
// would arrive counted instead of decoded (RLE rows are decoded to be
// counted, into a band of rows, not an image). Memory for the pixels is reserved and given back at
// once, so that a file the load could not hold reports kOutOfMemory here too.
LoadReport CheckBmpFile(const char* path);
LoadReport CheckBmpFile(const std::filesystem::path& path);
LoadReport CheckBmpFile(const char* path, const LoadOptions& options);
LoadReport CheckBmpFile(const std::filesystem::path& path, const LoadOptions& options);

// What an accepted file needed of every-variant reading, in words, such as
// "top-down rows, RLE8 compression"; empty when it needed nothing.
std::string DescribeVariants(const LoadReport& report);

// True for a 16-bit file whose masks are neither 5-5-5 nor 5-6-5: the
// default reader, which keeps the top five bits of each field, changes its
// colours.
bool DefaultSixteenBitChangesColours(const LoadReport& report);

}  // namespace quarvel
