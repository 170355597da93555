// Resolution in dots per inch, the grey palette and the warning flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "image/BmpImage.h"
#include "tests/TestSupport.h"
#include "tests/WarningFlagGuard.h"

namespace quarvel {
namespace {

using test::FillDistinct;
using test::FillOddPalette;
using test::SamePixels;
using test::WarningFlagGuard;

TEST(ImageExtrasTest, DotsPerInchConversionsTruncateBothWays) {
  struct Case {
    std::int32_t dpi;
    std::int32_t pelsPerMeter;
    std::int32_t readBack;
  };
  const Case cases[] = {
      {96, 3779, 95}, {72, 2834, 71}, {300, 11811, 299}, {1, 39, 0}, {2, 78, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    BmpImage image;
    // Each direction on its own, so a swapped or shared field shows.
    image.SetResolutionDpi(c.dpi, 1000);
    EXPECT_EQ(image.xPelsPerMeter, c.pelsPerMeter);
    EXPECT_EQ(image.yPelsPerMeter, 39370);
    EXPECT_EQ(image.HorizontalDpi(), c.readBack);
    image.SetResolutionDpi(1000, c.dpi);
    EXPECT_EQ(image.xPelsPerMeter, 39370);
    EXPECT_EQ(image.yPelsPerMeter, c.pelsPerMeter);
    EXPECT_EQ(image.VerticalDpi(), c.readBack);
  }
}

TEST(ImageExtrasTest, QueryingAnUnsetResolutionSetsTheDefault) {
  BmpImage image;
  image.SetResolutionDpi(0, 0);
  EXPECT_EQ(image.xPelsPerMeter, 0);
  EXPECT_EQ(image.yPelsPerMeter, 0);

  EXPECT_EQ(image.VerticalDpi(), 96);
  EXPECT_EQ(image.yPelsPerMeter, DefaultPelsPerMeter);
  EXPECT_EQ(image.xPelsPerMeter, 0);  // only the queried field

  EXPECT_EQ(image.HorizontalDpi(), 96);
  EXPECT_EQ(image.xPelsPerMeter, DefaultPelsPerMeter);
}

TEST(ImageExtrasTest, GrayPaletteRunsFromBlackToWhite) {
  struct Case {
    std::int32_t depth;
    std::int32_t step;
  };
  for (const Case c : {Case{1, 255}, Case{4, 17}, Case{8, 1}}) {
    SCOPED_TRACE(c.depth);
    BmpImage image;
    image.SetColorDepth(c.depth);
    image.SetDimensions(3, 2);
    FillDistinct(image);
    FillOddPalette(image);
    ASSERT_TRUE(image.FillGrayPalette());
    std::vector<Pixel> greys;
    for (std::int32_t i = 0; i < image.PaletteSize(); ++i) {
      const auto level = static_cast<std::uint8_t>(i * c.step);
      greys.push_back(Pixel{level, level, level, 0});
    }
    EXPECT_TRUE(test::PaletteStartsWith(image, greys, kWhite));
    EXPECT_EQ(image.PaletteEntry(image.PaletteSize() - 1), kWhite);
    BmpImage expectedPixels;
    expectedPixels.SetDimensions(3, 2);
    FillDistinct(expectedPixels);
    EXPECT_TRUE(SamePixels(image, expectedPixels));  // only the palette changes
  }
}

TEST(ImageExtrasTest, GrayPaletteIsRefusedWithoutAPalette) {
  for (const std::int32_t depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    BmpImage image;
    image.SetColorDepth(depth);
    image.SetDimensions(2, 2);
    FillDistinct(image);
    EXPECT_FALSE(image.FillGrayPalette());
    EXPECT_EQ(image.ColorDepth(), depth);
    EXPECT_EQ(image.PaletteEntry(0), kWhite);
    EXPECT_EQ(image.ReadPixel(1, 1), test::Distinct(1, 1));
  }
}

TEST(ImageExtrasTest, WarningsStartOnAndFollowTheSetters) {
  // No test leaves the flag off (they restore it), so this sees the default.
  EXPECT_TRUE(WarningsEnabled());
  const WarningFlagGuard guard;
  DisableWarnings();
  EXPECT_FALSE(WarningsEnabled());
  DisableWarnings();
  EXPECT_FALSE(WarningsEnabled());
  EnableWarnings();
  EXPECT_TRUE(WarningsEnabled());
}

TEST(ImageExtrasTest, WarningFlagMayBeSwitchedFromSeveralThreads) {
  // Meant for the ThreadSanitizer build, which reports a data race on a
  // plain flag; elsewhere it shows that the setters still work afterwards.
  const WarningFlagGuard guard;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        ((i + t) % 2 == 0) ? EnableWarnings() : DisableWarnings();
        static_cast<void>(WarningsEnabled());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  DisableWarnings();
  EXPECT_FALSE(WarningsEnabled());
  EnableWarnings();
  EXPECT_TRUE(WarningsEnabled());
}

}  // namespace
}  // namespace quarvel
