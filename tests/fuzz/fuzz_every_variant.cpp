// Any bytes through every-variant reading, from a file and from memory,
// which must agree with each other and with CheckBmpFile. Whatever loads
// holds only colours the file can give (palette entries or white at 1, 4
// and 8 bits), and saves and loads again at the same size.
#include <cstdint>
#include <cstdlib>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "tests/fuzz/FuzzSupport.h"

using quarvel::BmpImage;
using quarvel::Pixel;
using quarvel::fuzz::FieldAt;
using quarvel::fuzz::ScratchFile;

namespace {

// Larger images take the same paths, only slower.
constexpr std::int64_t kLargestFuzzedImage = std::int64_t{1} << 10;

bool FromPalette(const BmpImage& image, Pixel p) {
  if (p == quarvel::kWhite || !image.HasPalette()) return true;
  for (std::int32_t i = 0; i < image.PaletteSize(); ++i) {
    if (image.PaletteEntry(i) == p) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool os2Core = FieldAt(data, size, 14, 4, 0) == 12;
  // OS/2 1.x sizes are 16 bits; the others signed 32, the height either way.
  const std::int64_t width =
      os2Core ? std::int64_t{FieldAt(data, size, 18, 2, 0)}
              : std::int64_t{static_cast<std::int32_t>(FieldAt(data, size, 18, 4, 0))};
  const std::int64_t height =
      std::llabs(os2Core ? std::int64_t{FieldAt(data, size, 20, 2, 0)}
                         : std::int64_t{static_cast<std::int32_t>(FieldAt(data, size, 22, 4, 0))});
  if (width > 0 && width * height > kLargestFuzzedImage &&
      width * height <= quarvel::kMaxPixelCount) {
    return 0;
  }
  quarvel::LoadOptions options;
  options.everyVariant = true;
  const ScratchFile input(data, size, "every-variant-in");
  BmpImage first;
  quarvel::LoadReport fileReport;
  const bool loaded = first.LoadFile(input.Path(), fileReport, options);
  BmpImage fromMemory;
  quarvel::LoadReport memoryReport;
  FUZZ_CHECK(fromMemory.LoadFromMemory(data, size, memoryReport, options) == loaded);
  FUZZ_CHECK(memoryReport.status == fileReport.status);
  FUZZ_CHECK(memoryReport.rowsRead == fileReport.rowsRead);
  FUZZ_CHECK(memoryReport.variants == fileReport.variants);
  FUZZ_CHECK(quarvel::DescribeLoad(memoryReport) == quarvel::DescribeLoad(fileReport));
  FUZZ_CHECK(fromMemory.Width() == first.Width() && fromMemory.Height() == first.Height());
  for (std::int32_t x = 0; x < first.Width(); ++x) {
    for (std::int32_t y = 0; y < first.Height(); ++y) {
      FUZZ_CHECK(fromMemory.ReadPixel(x, y) == first.ReadPixel(x, y));
    }
  }
  const quarvel::LoadReport checked = quarvel::CheckBmpFile(input.Path(), options);
  FUZZ_CHECK(checked.status == fileReport.status);
  if (!loaded) return 0;
  FUZZ_CHECK(checked.rowsRead == fileReport.rowsRead);
  FUZZ_CHECK(first.Height() == fileReport.Rows());
  for (std::int32_t x = 0; x < first.Width(); ++x) {
    for (std::int32_t y = 0; y < first.Height(); ++y) {
      FUZZ_CHECK(FromPalette(first, first.ReadPixel(x, y)));
    }
  }
  const ScratchFile output(nullptr, 0, "every-variant-out");
  FUZZ_CHECK(first.SaveFile(output.Path()));
  BmpImage second;
  FUZZ_CHECK(second.LoadFile(output.Path()));
  FUZZ_CHECK(second.Width() == first.Width() && second.Height() == first.Height());
  FUZZ_CHECK(second.ColorDepth() == first.ColorDepth());
  return 0;
}
