// Header inspection on any bytes: every field is the file's little-endian
// value where the file holds all of it, and the record's starting value where
// it does not.
#include <quarvel/BmpHeaders.h>
#include <quarvel/HeaderQueries.h>

#include "tests/fuzz/FuzzSupport.h"

using namespace quarvel;

// Writes the bytes to a scratch file, reads both headers back through the path-based queries, and
// holds each field to what FieldAt takes from the field's offset and width in the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchFile file(data, size, "header");
  const BmpFileHeader f = ReadFileHeaderOf(file.Path());
  const BmpInfoHeader i = ReadInfoHeaderOf(file.Path());
  // Default-constructed records give the expected value of any field the input is too short to
  // hold; a 20-byte input holds biSize at 14..17 but only half of biWidth at 18..21, so biWidth
  // must equal i0.biWidth.
  const BmpFileHeader f0;
  const BmpInfoHeader i0;
  auto at = [&](std::size_t offset, std::size_t width, std::uint32_t fallback) {
    return fuzz::FieldAt(data, size, offset, width, fallback);
  };
  FUZZ_CHECK(f.bfType == at(0, 2, f0.bfType) && f.bfSize == at(2, 4, f0.bfSize));
  FUZZ_CHECK(f.bfReserved1 == at(6, 2, f0.bfReserved1) &&
             f.bfReserved2 == at(8, 2, f0.bfReserved2));
  FUZZ_CHECK(f.bfOffBits == at(10, 4, f0.bfOffBits) && i.biSize == at(14, 4, i0.biSize));
  // Signed fields are compared as their 32-bit unsigned bit pattern, because FieldAt yields an
  // unsigned value; a width of -1 is expected as 0xFFFFFFFF.
  FUZZ_CHECK(static_cast<std::uint32_t>(i.biWidth) ==
             at(18, 4, static_cast<std::uint32_t>(i0.biWidth)));
  FUZZ_CHECK(static_cast<std::uint32_t>(i.biHeight) ==
             at(22, 4, static_cast<std::uint32_t>(i0.biHeight)));
  FUZZ_CHECK(i.biPlanes == at(26, 2, i0.biPlanes) && i.biBitCount == at(28, 2, i0.biBitCount));
  FUZZ_CHECK(i.biCompression == at(30, 4, i0.biCompression) &&
             i.biSizeImage == at(34, 4, i0.biSizeImage));
  FUZZ_CHECK(static_cast<std::uint32_t>(i.biXPelsPerMeter) ==
             at(38, 4, static_cast<std::uint32_t>(i0.biXPelsPerMeter)));
  FUZZ_CHECK(static_cast<std::uint32_t>(i.biYPelsPerMeter) ==
             at(42, 4, static_cast<std::uint32_t>(i0.biYPelsPerMeter)));
  FUZZ_CHECK(i.biClrUsed == at(46, 4, i0.biClrUsed) &&
             i.biClrImportant == at(50, 4, i0.biClrImportant));
  // The depth query must give the same value as biBitCount, fallback included.
  FUZZ_CHECK(ColorDepthOf(file.Path()) == i.biBitCount);
  return 0;
}
