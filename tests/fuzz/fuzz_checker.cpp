// Any bytes through the streaming checker and through loading, painting and
// saving: both must accept or refuse alike and write the same bytes.
#include <cstdint>
#include <vector>

#include "checker/CheckerPattern.h"
#include "checker/CheckerStream.h"
#include "image/BmpImage.h"
#include "tests/fuzz/FuzzSupport.h"

using quarvel::fuzz::FieldAt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Sizes the reader accepts but that only cost time, as in fuzz_reader.
  const std::int64_t width = static_cast<std::int32_t>(FieldAt(data, size, 18, 4, 0));
  const std::int64_t height = static_cast<std::int32_t>(FieldAt(data, size, 22, 4, 0));
  if (width > 0 && height > 0 && width * height > (std::int64_t{1} << 12)) return 0;

  quarvel::BmpImage image;
  std::vector<std::uint8_t> expected;
  const bool loaded = image.LoadFromMemory(data, size);
  if (loaded) {
    quarvel::PaintCheckerPattern(image);
    FUZZ_CHECK(image.SaveToMemory(expected));
  }
  std::vector<std::uint8_t> streamed;
  FUZZ_CHECK(quarvel::StreamCheckerMemory(data, size, streamed) == loaded);
  FUZZ_CHECK(!loaded || streamed == expected);
  return 0;
}
