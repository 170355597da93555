// Any bytes through the streaming checker and through loading, painting and
// saving: both must accept or refuse alike and write the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <quarvel/BmpImage.h>

#include "checker/CheckerPattern.h"
#include "checker/CheckerStream.h"
#include "tests/fuzz/FuzzSupport.h"

using quarvel::fuzz::FieldAt;

// The stream's band, small so that short inputs already cross bands and
// rows cross pieces (the build sets it; see CMakeLists.txt).
#if defined(QUARVEL_FUZZ_CHECKER_BAND_BYTES)
constexpr std::size_t kBandBytes = QUARVEL_FUZZ_CHECKER_BAND_BYTES;
#else
constexpr std::size_t kBandBytes = quarvel::kStreamBandBytes;
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Sizes the reader accepts but that only cost time; rows of up to 65536
  // pixels still go through, hundreds of pieces each.
  const std::int64_t width = static_cast<std::int32_t>(FieldAt(data, size, 18, 4, 0));
  const std::int64_t height = static_cast<std::int32_t>(FieldAt(data, size, 22, 4, 0));
  if (width > 0 && height > 0 && width * height > (std::int64_t{1} << 16)) return 0;

  quarvel::BmpImage image;
  std::vector<std::uint8_t> expected;
  const bool loaded = image.LoadFromMemory(data, size);
  if (loaded) {
    quarvel::PaintCheckerPattern(image);
    FUZZ_CHECK(image.SaveToMemory(expected));
  }
  std::vector<std::uint8_t> streamed;
  FUZZ_CHECK(quarvel::StreamCheckerMemory(data, size, streamed, kBandBytes) == loaded);
  FUZZ_CHECK(!loaded || streamed == expected);
  return 0;
}
