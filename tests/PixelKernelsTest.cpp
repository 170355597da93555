// The kernels this process chose give exactly what the portable ones give,
// on tiles and rows of every shape the band transfer hands them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bmpio/PixelKernels.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

Pixel RandomPixel(std::mt19937& random) {
  const std::uint32_t bits = random();
  return Pixel{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
               static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

TEST(PixelKernelsTest, ChosenKernelsAgreeWithThePortableOnes) {
  const PixelKernels& chosen = Kernels();
  const PixelKernels& portable = PortableKernels();
  SCOPED_TRACE(chosen.name);
  std::mt19937 random(5);
  constexpr std::int32_t kSliceLength = 40;
  for (std::int32_t rows = 1; rows <= 32; rows += 3) {
    for (std::int32_t columns = 1; columns <= kTileColumns; columns += 7) {
      SCOPED_TRACE(::testing::Message() << rows << " x " << columns);
      std::vector<Pixel> tile(static_cast<std::size_t>(kTileColumns) * 32);
      for (Pixel& pixel : tile) pixel = RandomPixel(random);
      // Slices start at odd offsets, so aligned and unaligned stores both occur.
      std::vector<Pixel> mine(static_cast<std::size_t>(kTileColumns) * kSliceLength, kWhite);
      std::vector<Pixel> theirs = mine;
      std::vector<Pixel*> mineSlices;
      std::vector<Pixel*> theirSlices;
      for (std::int32_t k = 0; k < kTileColumns; ++k) {
        mineSlices.push_back(mine.data() + k * kSliceLength + k % 3);
        theirSlices.push_back(theirs.data() + k * kSliceLength + k % 3);
      }
      chosen.tileToSlices(tile.data(), mineSlices.data(), rows, columns);
      chosen.finishStores();
      portable.tileToSlices(tile.data(), theirSlices.data(), rows, columns);
      ASSERT_TRUE(mine == theirs);

      std::vector<Pixel> backMine(tile.size(), kWhite);
      std::vector<Pixel> backTheirs(tile.size(), kWhite);
      chosen.slicesToTile(mineSlices.data(), backMine.data(), rows, columns);
      portable.slicesToTile(mineSlices.data(), backTheirs.data(), rows, columns);
      ASSERT_TRUE(backMine == backTheirs);
    }
  }
  // 24-bit rows: whatever the kernel does must be what the plain loop does.
  for (std::int32_t count = 0; count <= 70; ++count) {
    std::vector<std::uint8_t> bytes(3 * static_cast<std::size_t>(count) + 5);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    std::vector<Pixel> pixels(static_cast<std::size_t>(count), kWhite);
    const std::size_t readable = 3 * static_cast<std::size_t>(count);
    const std::int32_t widened = chosen.widen24(bytes.data(), readable, count, pixels.data());
    ASSERT_EQ(widened % 4, 0);
    ASSERT_LE(widened, count);
    for (std::int32_t k = 0; k < widened; ++k) {
      ASSERT_EQ(pixels[k], (Pixel{bytes[3 * k], bytes[3 * k + 1], bytes[3 * k + 2], 0}));
    }
    std::vector<std::uint8_t> narrowed(readable + 1, 0xEE);
    const std::int32_t done = chosen.narrow24(pixels.data(), count, readable, narrowed.data());
    ASSERT_EQ(done % 4, 0);
    for (std::int32_t k = 0; k < std::min(done, widened); ++k) {
      ASSERT_EQ(narrowed[3 * k], bytes[3 * k]);
      ASSERT_EQ(narrowed[3 * k + 2], bytes[3 * k + 2]);
    }
    ASSERT_EQ(narrowed[readable], 0xEE) << "a byte past the row was written";
  }
}

}  // namespace
}  // namespace quarvel
