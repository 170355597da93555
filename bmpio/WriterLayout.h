// What the writer puts before the rows, shared by SaveFile and the streaming
// checker so that both write the same headers for the same image.
#pragma once

#include <cstddef>
#include <cstdint>

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>

namespace quarvel {

// Headers, then the palette (at 1, 4 and 8 bits) or the masks (at 16).
constexpr std::size_t kMostHeadBytes =
    kHeadersSize + static_cast<std::size_t>(kPaletteEntrySize) * kMaxPaletteEntries;

struct WriterImage {
  std::int32_t depth;
  std::int32_t width;
  std::int32_t height;
  std::int32_t xPelsPerMeter;  // 0: unset, written as DefaultPelsPerMeter
  std::int32_t yPelsPerMeter;
  const Pixel* palette;  // 2^depth entries at 1, 4 and 8 bits; else unused
};

// Stores the head of the file into `out` (kMostHeadBytes of room); returns
// its length.
std::size_t StoreFileHead(const WriterImage& image, std::uint8_t* out);

// What the writer leaves after a row's pixels: the bits of the last data
// byte that no pixel fills, and the pad bytes, all zero.
void ClearRowTail(std::uint8_t* row, std::int32_t depth, std::int32_t width, std::size_t rowSize);

// The length of the whole file the writer makes.
std::size_t WrittenFileSize(const WriterImage& image);

}  // namespace quarvel
