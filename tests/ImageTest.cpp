/*
 * Tests BmpImage's in-memory model without any file I/O: the default 1 x 1 white 24-bit image,
 * which sizes and depths are refused, and what each setter keeps or resets. It also covers palette
 * bounds and the standard palettes at each depth, PixelAt's clamping against WritePixel's bounds
 * check, and IntegerPower. Most tests set a depth and size, then fill pixels with FillDistinct so
 * a stray write or reset shows up as a changed pixel. They compare results through ImageIs,
 * AllPixelsAre or direct palette reads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <quarvel/BmpImage.h>

#include "tests/TestSupport.h"

namespace quarvel {
namespace {

using test::AllPixelsAre;
using test::FillDistinct;
using test::ImageIs;

// Channels run blue, green, red, reserved, so this is pure red.
constexpr Pixel kRed{0, 0, 255, 0};
// Its nonzero fourth byte differs from every standard entry checked here, so any stored copy of it
// can be told apart.
constexpr Pixel kOdd{1, 2, 3, 4};

TEST(ImageTest, NewImageIsOnePixelAt24Bits) {
  BmpImage image;
  EXPECT_EQ(image.Width(), 1);
  EXPECT_EQ(image.Height(), 1);
  EXPECT_EQ(image.ColorDepth(), 24);
  // At 24 bits the reported size is 2^24 even though no entries are stored, as the refused
  // SetPaletteEntry in the next test shows.
  EXPECT_EQ(image.PaletteSize(), 16777216);
  EXPECT_EQ(image.ReadPixel(0, 0), kWhite);
}

TEST(ImageTest, NewImageHasNoPaletteAndNoResolution) {
  BmpImage image;
  EXPECT_EQ(image.PaletteEntry(0), kWhite);
  EXPECT_FALSE(image.SetPaletteEntry(0, kRed));
  EXPECT_EQ(image.PaletteEntry(0), kWhite);
  EXPECT_EQ(image.xPelsPerMeter, 0);
  EXPECT_EQ(image.yPelsPerMeter, 0);
}

// Refused sizes leave size, pixels, depth and palette as they were. The large
// ones are refused before any storage is asked for.
TEST(ImageTest, SetDimensionsRefusesSizesAndKeepsTheImage) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
  };
  // The cases are zero or negative sides, then sizes over the limit. 16385 x 16384 is 268451840
  // pixels, and 1 x 268435457 is 2^28 + 1 pixels. 65536 x 65536 is 2^32, which is zero if
  // multiplied in 32 bits, so the refusal cannot rest on a wrapped product.
  const Case cases[] = {
      {0, 10},        {10, 0},        {-1, 5},        {5, -1},        {INT32_MIN, 1},
      {16385, 16384}, {30000, 30000}, {1, 268435457}, {268435457, 1}, {INT32_MAX, INT32_MAX},
      {65536, 65536}, {INT32_MAX, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    BmpImage image;
    // Depth 4, a changed entry 3 and a 3 x 2 size give the test something to lose in each of
    // depth, palette and pixels.
    ASSERT_TRUE(image.SetColorDepth(4));
    ASSERT_TRUE(image.SetPaletteEntry(3, kOdd));
    ASSERT_TRUE(image.SetDimensions(3, 2));
    FillDistinct(image);
    EXPECT_FALSE(image.SetDimensions(c.width, c.height));
    // Two corners and an inner pixel must still hold their distinct colours.
    EXPECT_TRUE(ImageIs(image, 3, 2, 4,
                        {{0, 0, test::Distinct(0, 0)},
                         {2, 1, test::Distinct(2, 1)},
                         {1, 1, test::Distinct(1, 1)}}));
    EXPECT_EQ(image.PaletteEntry(3), kOdd);
  }
}

// SetDimensions rebuilds the pixel store on every call, so asking for the current size still
// discards the contents.
TEST(ImageTest, SetDimensionsReplacesPixelsWithWhiteEvenAtTheSameSize) {
  BmpImage image;
  ASSERT_TRUE(image.SetDimensions(4, 3));
  FillDistinct(image);
  ASSERT_TRUE(image.SetDimensions(4, 3));
  EXPECT_TRUE(ImageIs(image, 4, 3, 24));
  EXPECT_TRUE(AllPixelsAre(image, kWhite));
  ASSERT_TRUE(image.SetDimensions(1, 1));
  EXPECT_TRUE(AllPixelsAre(image, kWhite));
}

// The resolution fields are public members that SetDimensions must leave alone, negative values
// included.
TEST(ImageTest, SetDimensionsKeepsDepthPaletteAndResolution) {
  BmpImage image;
  ASSERT_TRUE(image.SetColorDepth(8));
  ASSERT_TRUE(image.SetPaletteEntry(200, kOdd));
  image.xPelsPerMeter = 11;
  image.yPelsPerMeter = -22;
  ASSERT_TRUE(image.SetDimensions(7, 9));
  EXPECT_EQ(image.ColorDepth(), 8);
  EXPECT_EQ(image.PaletteEntry(200), kOdd);
  EXPECT_EQ(image.xPelsPerMeter, 11);
  EXPECT_EQ(image.yPelsPerMeter, -22);
}

TEST(ImageTest, SetColorDepthRefusesUnknownDepthsAndKeepsThePalette) {
  // Only 1, 4, 8, 16, 24 and 32 are accepted (see the next test), so neighbours such as 15 and 33
  // are refused.
  for (const std::int32_t depth : {0, 2, 3, 5, 15, 33, 64, -1, -8}) {
    SCOPED_TRACE(depth);
    BmpImage image;
    ASSERT_TRUE(image.SetColorDepth(4));
    ASSERT_TRUE(image.SetPaletteEntry(5, kOdd));
    EXPECT_FALSE(image.SetColorDepth(depth));
    EXPECT_EQ(image.ColorDepth(), 4);
    EXPECT_EQ(image.PaletteEntry(5), kOdd);
  }
}

TEST(ImageTest, PaletteSizeFollowsTheDepth) {
  // Rows pair a depth with its palette size: 2^depth up to 16 bits, while 24 and 32 both report
  // 2^24.
  const std::int32_t expected[][2] = {{1, 2},      {4, 16},        {8, 256},
                                      {16, 65536}, {24, 16777216}, {32, 16777216}};
  BmpImage image;
  for (const auto& row : expected) {
    ASSERT_TRUE(image.SetColorDepth(row[0]));
    EXPECT_EQ(image.PaletteSize(), row[1]) << "depth " << row[0];
  }
}

// Setting the same depth again still reloads the standard palette, which discards custom entries.
TEST(ImageTest, SettingTheDepthAgainRestoresTheStandardPalette) {
  BmpImage image;
  ASSERT_TRUE(image.SetColorDepth(8));
  // The standard value is read back rather than hard-coded, so the test does not depend on the
  // palette table.
  const Pixel standard = image.PaletteEntry(42);
  ASSERT_TRUE(image.SetPaletteEntry(42, kOdd));
  ASSERT_TRUE(image.SetColorDepth(8));
  EXPECT_EQ(image.PaletteEntry(42), standard);
}

// Pixels are kept as colours, not indices, so changing the depth away from 8 bits leaves (2,1)
// unchanged.
TEST(ImageTest, DepthWithoutPaletteKeepsPixelsAndReadsWhiteEntries) {
  BmpImage image;
  ASSERT_TRUE(image.SetColorDepth(8));
  ASSERT_TRUE(image.SetDimensions(3, 3));
  FillDistinct(image);
  for (const std::int32_t depth : {16, 24, 32}) {
    ASSERT_TRUE(image.SetColorDepth(depth));
    EXPECT_EQ(image.ReadPixel(2, 1), test::Distinct(2, 1));
    // Index 65535 lies inside the 16-bit PaletteSize of 65536 yet still reads white, because no
    // entries are stored there.
    for (const std::int32_t index : {0, 1, 255, 256, 65535}) {
      EXPECT_EQ(image.PaletteEntry(index), kWhite) << "depth " << depth << " index " << index;
    }
    EXPECT_FALSE(image.SetPaletteEntry(0, kOdd));
    EXPECT_FALSE(image.FillStandardPalette());
  }
}

TEST(ImageTest, PaletteIndicesOutsideThePaletteReadWhiteAndStoreNothing) {
  struct Case {
    std::int32_t depth;
    std::int32_t index;
    bool inside;
  };
  // Each depth is probed at its last valid index, its first invalid one, a negative index and the
  // int32 extremes.
  const Case cases[] = {{8, 255, true}, {8, 256, false},       {8, -1, false},
                        {4, 15, true},  {4, 16, false},        {1, 1, true},
                        {1, 2, false},  {1, INT32_MIN, false}, {8, INT32_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " index " << c.index);
    BmpImage image;
    ASSERT_TRUE(image.SetColorDepth(c.depth));
    EXPECT_EQ(image.SetPaletteEntry(c.index, kOdd), c.inside);
    // Out-of-range reads yield white rather than failing.
    EXPECT_EQ(image.PaletteEntry(c.index), c.inside ? kOdd : kWhite);
    // Nothing spilled into the entries that exist.
    BmpImage standard;
    // A fresh image at the same depth gives the reference palette. Every other entry must match
    // it, which catches an index such as 256 wrapping onto entry 0.
    ASSERT_TRUE(standard.SetColorDepth(c.depth));
    for (std::int32_t i = 0; i < image.PaletteSize(); ++i) {
      if (i == c.index) continue;
      ASSERT_EQ(image.PaletteEntry(i), standard.PaletteEntry(i)) << i;
    }
  }
}

TEST(ImageTest, PixelAtClampsToTheNearestEdge) {
  struct Case {
    std::int32_t x;
    std::int32_t y;
    std::int32_t storedX;
    std::int32_t storedY;
  };
  // Each case pairs a request with the pixel it clamps to in a 5 x 4 image; for example (105, -1)
  // clamps to (4, 0).
  const Case cases[] = {{-3, -3, 0, 0},  {5, 4, 4, 3},         {105, -1, 4, 0},
                        {2, 1, 2, 1},    {INT32_MIN, 2, 0, 2}, {INT32_MAX, INT32_MAX, 4, 3},
                        {4, -100, 4, 0}, {-1, 3, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << "," << c.y << ")");
    BmpImage image;
    ASSERT_TRUE(image.SetDimensions(5, 4));
    FillDistinct(image);
    EXPECT_EQ(image.ReadPixel(c.x, c.y), test::Distinct(c.storedX, c.storedY));
    // PixelAt returns a reference, so the write lands on the clamped pixel, not outside the image.
    image.PixelAt(c.x, c.y) = kOdd;
    EXPECT_EQ(image.ReadPixel(c.storedX, c.storedY), kOdd);
  }
}

// Outside the image nothing is stored anywhere; inside, the pixel changes.
TEST(ImageTest, WritePixelStoresOnlyInsideTheImage) {
  struct Case {
    std::int32_t x;
    std::int32_t y;
    bool inside;
  };
  // The cases cover both inside corners and the first position past each edge, plus extremes.
  const Case cases[] = {{0, 0, true},  {4, 3, true},          {5, 0, false},
                        {0, 4, false}, {-1, 0, false},        {0, -1, false},
                        {5, 4, false}, {INT32_MIN, 0, false}, {0, INT32_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << "," << c.y << ")");
    BmpImage image;
    ASSERT_TRUE(image.SetDimensions(5, 4));
    FillDistinct(image);
    EXPECT_EQ(image.WritePixel(c.x, c.y, kOdd), c.inside);
    // The whole image is scanned so a misplaced write anywhere fails.
    for (std::int32_t x = 0; x < 5; ++x) {
      for (std::int32_t y = 0; y < 4; ++y) {
        const bool written = c.inside && x == c.x && y == c.y;
        ASSERT_EQ(image.ReadPixel(x, y), written ? kOdd : test::Distinct(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(ImageTest, IntegerPower) {
  // Each row is base, exponent and result. A negative exponent yields 1 like exponent 0, 0^0 is 1,
  // and 2^30 stays inside int32.
  const std::int32_t cases[][3] = {{2, 0, 1},   {5, -2, 1},        {-3, 3, -27},       {2, 1, 2},
                                   {2, 8, 256}, {2, 24, 16777216}, {7, 1, 7},          {0, 0, 1},
                                   {0, 3, 0},   {-1, 4, 1},        {2, 30, 1073741824}};
  for (const auto& c : cases) {
    EXPECT_EQ(IntegerPower(c[0], c[1]), c[2]) << c[0] << "^" << c[1];
  }
}

// This uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
// returning void.
std::vector<Pixel> PaletteOf(std::int32_t depth) {
  BmpImage image;
  EXPECT_TRUE(image.SetColorDepth(depth));
  std::vector<Pixel> entries;
  for (std::int32_t i = 0; i < image.PaletteSize(); ++i) entries.push_back(image.PaletteEntry(i));
  return entries;
}

TEST(ImageTest, StandardPalettesAtOneAndFourBits) {
  const std::vector<Pixel> one = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  EXPECT_EQ(PaletteOf(1), one);
  // Blue, green, red.
  const std::vector<Pixel> four = {
      {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
      {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {128, 128, 128, 0},
      {192, 192, 192, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
      {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
  EXPECT_EQ(PaletteOf(4), four);
}

TEST(ImageTest, StandardPaletteAtEightBits) {
  // The base colours are blue 64 x (i / 64), green 32 x ((i / 8) % 8) and red 32 x (i % 8). For
  // example, i = 10 gives {0, 32, 64}.
  std::vector<Pixel> expected(256);
  for (int i = 0; i < 256; ++i) {
    expected[static_cast<std::size_t>(i)] = Pixel{static_cast<std::uint8_t>(64 * (i / 64)),
                                                  static_cast<std::uint8_t>(32 * ((i / 8) % 8)),
                                                  static_cast<std::uint8_t>(32 * (i % 8)), 0};
  }
  // The first ten and last ten entries are fixed colours that override the formula.
  const struct {
    int index;
    Pixel colour;
  } fixed[] = {{0, {0, 0, 0, 0}},         {1, {0, 0, 128, 0}},       {2, {0, 128, 0, 0}},
               {3, {0, 128, 128, 0}},     {4, {128, 0, 0, 0}},       {5, {128, 0, 128, 0}},
               {6, {128, 128, 0, 0}},     {7, {192, 192, 192, 0}},   {8, {192, 220, 192, 0}},
               {9, {240, 202, 166, 0}},   {246, {240, 251, 255, 0}}, {247, {164, 160, 160, 0}},
               {248, {128, 128, 128, 0}}, {249, {0, 0, 255, 0}},     {250, {0, 255, 0, 0}},
               {251, {0, 255, 255, 0}},   {252, {255, 0, 0, 0}},     {253, {255, 0, 255, 0}},
               {254, {255, 255, 0, 0}},   {255, {255, 255, 255, 0}}};
  for (const auto& entry : fixed) expected[static_cast<std::size_t>(entry.index)] = entry.colour;
  const std::vector<Pixel> actual = PaletteOf(8);
  ASSERT_EQ(actual.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(actual[i], expected[i]) << "entry " << i;
  // Entry 10 sits just past the fixed block. Entry 245 works out as 245 / 64 = 3 giving blue 192,
  // 30 % 8 = 6 giving green 192, and 245 % 8 = 5 giving red 160.
  EXPECT_EQ(actual[10], (Pixel{0, 32, 64, 0}));
  EXPECT_EQ(actual[245], (Pixel{192, 192, 160, 0}));
}

// At an indexed depth FillStandardPalette succeeds and puts entry 8 back to grey 192.
TEST(ImageTest, FillStandardPaletteRewritesChangedEntries) {
  BmpImage image;
  ASSERT_TRUE(image.SetColorDepth(4));
  ASSERT_TRUE(image.SetPaletteEntry(8, kOdd));
  EXPECT_TRUE(image.FillStandardPalette());
  EXPECT_EQ(image.PaletteEntry(8), (Pixel{192, 192, 192, 0}));
}

}  // namespace
}  // namespace quarvel
