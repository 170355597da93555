// BmpImage as a value: copy and move construction and assignment, swap, and
// images held in standard containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <quarvel/BmpImage.h>

#include "tests/ChildProcess.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

// Noexcept moves let std::vector relocate images by moving them when it grows.
static_assert(std::is_nothrow_move_constructible_v<BmpImage>);
static_assert(std::is_nothrow_move_assignable_v<BmpImage>);
static_assert(std::is_nothrow_swappable_v<BmpImage>);
static_assert(std::is_copy_assignable_v<BmpImage>);

// Alpha 7 is nonzero, so a lost alpha channel would show.
constexpr Pixel kRed{0, 0, 255, 7};

struct Shape {
  std::int32_t depth;
  std::int32_t width;
  std::int32_t height;
  std::int32_t xPelsPerMeter;
  std::int32_t yPelsPerMeter;
};

std::string Describe(const Shape& s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height) + " at " +
         std::to_string(s.depth) + " bits";
}

// An image whose pixels, palette and resolution all differ from a new
// image's; a different `seed` gives different pixels and palette.
BmpImage Make(const Shape& s, std::int32_t seed = 0) {
  // Return values are ignored here, because every shape used is accepted.
  BmpImage image;
  image.SetColorDepth(s.depth);
  image.SetDimensions(s.width, s.height);
  for (std::int32_t x = 0; x < s.width; ++x) {
    // The seed shifts x in Distinct, so seeded images differ pixel by pixel.
    for (std::int32_t y = 0; y < s.height; ++y) image.WritePixel(x, y, test::Distinct(x + seed, y));
  }
  // FillOddPalette returns early on images without a palette.
  test::FillOddPalette(image);
  // A nonzero seed also makes palette entry 1 red.
  if (seed != 0) image.SetPaletteEntry(1, kRed);
  image.xPelsPerMeter = s.xPelsPerMeter;
  image.yPelsPerMeter = s.yPelsPerMeter;
  return image;
}

// Depth, size, pixels, palette and resolution.
::testing::AssertionResult SameImage(const BmpImage& actual, const BmpImage& expected) {
  // Depth and resolution are checked first. Size and pixels come next, and the palette only when
  // those match.
  if (actual.ColorDepth() != expected.ColorDepth()) {
    return ::testing::AssertionFailure()
           << "depth " << actual.ColorDepth() << ", expected " << expected.ColorDepth();
  }
  if (actual.xPelsPerMeter != expected.xPelsPerMeter ||
      actual.yPelsPerMeter != expected.yPelsPerMeter) {
    return ::testing::AssertionFailure()
           << "resolution " << actual.xPelsPerMeter << " x " << actual.yPelsPerMeter
           << ", expected " << expected.xPelsPerMeter << " x " << expected.yPelsPerMeter;
  }
  const ::testing::AssertionResult pixels = test::SamePixels(actual, expected);
  return pixels ? test::SamePalette(actual, expected) : pixels;
}

// What a new image holds.
::testing::AssertionResult IsNew(const BmpImage& image) {
  // A default-constructed image is the reference for "new".
  return SameImage(image, BmpImage());
}

// Whether the image's pixels lie inside the object itself (a 1 x 1 image's
// storage) rather than in a block of their own.
bool PixelsInsideObject(const BmpImage& image) {
  const auto object = reinterpret_cast<std::uintptr_t>(&image);
  const auto pixels = reinterpret_cast<std::uintptr_t>(image.Column(0));
  // The pixel address must lie within the object's own sizeof(BmpImage) bytes.
  return pixels >= object && pixels < object + sizeof(BmpImage);
}

// Large enough that copying its 24 MB would be seen; and a single pixel.
constexpr Shape kLarge{8, 3000, 2000, 2835, 11811};
// A 4-bit image, so it has a palette.
constexpr Shape kSmall{4, 5, 3, 3780, 3780};
// A 1 x 1 image, whose pixel is held inside the object.
constexpr Shape kSingle{32, 1, 1, 0, 39};

TEST(ValueSemanticsTest, MoveTakesTheStorageAndLeavesTheSourceNew) {
  for (const bool assign : {false, true}) {
    for (const Shape& shape : {kLarge, kSingle}) {
      SCOPED_TRACE(std::string(assign ? "move assignment, " : "move construction, ") +
                   Describe(shape));
      BmpImage source = Make(shape);
      // The block address is kept so the test can check that the move hands it over.
      const Pixel* former = source.Column(0);
      // optional allows both construction and assignment over an image that already holds other
      // content.
      std::optional<BmpImage> target;
      if (assign) {
        // The kSmall, seed 1 target differs in depth, size, pixels, palette and resolution, so
        // assignment must replace all of them.
        target.emplace(Make(kSmall, 1));
        *target = std::move(source);
      } else {
        target.emplace(std::move(source));
      }
      // A 1 x 1 pixel lives in the object, so its address cannot carry over; it must sit inside
      // the target instead.
      if (shape.width == 1 && shape.height == 1) {
        EXPECT_TRUE(PixelsInsideObject(*target));
      } else {
        EXPECT_EQ(target->Column(0), former);  // taken, not copied
      }
      // Make is deterministic, so a second call rebuilds the expected image.
      EXPECT_TRUE(SameImage(*target, Make(shape)));
      // The moved-from source must equal a new image, whose pixel lies inside the object.
      EXPECT_TRUE(IsNew(source));
      EXPECT_TRUE(PixelsInsideObject(source));
      // The source is a working image of its own.
      source.WritePixel(0, 0, kRed);
      EXPECT_EQ(target->ReadPixel(0, 0), test::Distinct(0, 0));
      EXPECT_TRUE(source.SetDimensions(2, 2));
      EXPECT_TRUE(SameImage(*target, Make(shape)));
    }
  }
}

TEST(ValueSemanticsTest, CopyIsEqualAndIndependent) {
  struct Case {
    Shape source;
    // This is what an assigned-to image held before the assignment, and it is built with seed 1.
    Shape target;  // what an assigned-to image held before
  };
  const Case cases[] = {
      {{8, 5, 3, 2835, 11811}, {24, 1, 1, 0, 0}},  {{1, 7, 2, 0, 39}, {8, 40, 30, 3780, 3780}},
      {{32, 1, 1, 3780, 3780}, {4, 6, 6, 1, 2}},   {{16, 9, 4, 0, 0}, {16, 9, 4, 5, 5}},
      {{4, 3, 3, 11811, 2835}, {1, 3, 300, 0, 0}}, {{24, 2, 1, 1, 0}, {32, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    for (const bool assign : {false, true}) {
      SCOPED_TRACE(std::string(assign ? "copy assignment over " + Describe(c.target) + ", "
                                      : "copy construction, ") +
                   Describe(c.source));
      BmpImage source = Make(c.source);
      std::optional<BmpImage> copy;
      if (assign) {
        copy.emplace(Make(c.target, 1));
        *copy = source;
      } else {
        copy.emplace(source);
      }
      EXPECT_TRUE(SameImage(*copy, source));
      // Copying must leave the source unchanged.
      EXPECT_TRUE(SameImage(source, Make(c.source)));  // copying writes nothing back

      // Changes to the copy's pixel, palette and resolution must not reach the source.
      copy->WritePixel(0, 0, kRed);
      copy->SetPaletteEntry(0, kRed);
      copy->xPelsPerMeter = 77;
      EXPECT_TRUE(SameImage(source, Make(c.source)));
      // Next the source is changed, and the copy must keep its own (0,0) and its own last pixel.
      // In a 1 x 1 image these are the same pixel, which is now kRed.
      const std::int32_t x = c.source.width - 1;
      const std::int32_t y = c.source.height - 1;
      source.WritePixel(x, y, kWhite);
      source.SetDimensions(2, 2);
      EXPECT_TRUE(test::ImageIs(*copy, c.source.width, c.source.height, c.source.depth,
                                {{0, 0, kRed}, {x, y, x + y == 0 ? kRed : test::Distinct(x, y)}}));
    }
  }
}

TEST(ValueSemanticsTest, SelfAssignmentLeavesTheImage) {
  for (const Shape& shape : {kSmall, kSingle}) {
    SCOPED_TRACE(Describe(shape));
    BmpImage image = Make(shape);
    const Pixel* before = image.Column(0);
    BmpImage& alias = image;  // hides the self-assignment from the compiler
    // Copy, move and swap of an image with itself must each keep its content and its storage
    // address.
    image = alias;
    EXPECT_TRUE(SameImage(image, Make(shape)));
    image = std::move(alias);
    EXPECT_TRUE(SameImage(image, Make(shape)));
    swap(image, alias);
    EXPECT_TRUE(SameImage(image, Make(shape)));
    // The pixel block stays in place through all three operations.
    EXPECT_EQ(image.Column(0), before);
  }
}

TEST(ValueSemanticsTest, SwapExchangesEverything) {
  struct Swapper {
    const char* name;
    void (*apply)(BmpImage&, BmpImage&);
  };
  // std::swap runs through the noexcept moves, and the other swapper calls the swap found by
  // argument-dependent lookup.
  const Swapper swappers[] = {
      {"swap found by argument-dependent lookup",
       [](BmpImage& a, BmpImage& b) {
         using std::swap;
         swap(a, b);
       }},
      {"std::swap through the moves", [](BmpImage& a, BmpImage& b) { std::swap(a, b); }},
  };
  // The pairs are heap with heap, heap with a 1 x 1 in-object image, and two 1 x 1 images of
  // different depths.
  const Shape pairs[][2] = {
      {{8, 300, 200, 2835, 11811}, kSmall},
      {{8, 300, 200, 2835, 11811}, kSingle},
      {kSingle, {1, 1, 1, 5, 6}},
  };
  for (const Swapper& swapper : swappers) {
    for (const auto& pair : pairs) {
      SCOPED_TRACE(std::string(swapper.name) + ", " + Describe(pair[0]) + " with " +
                   Describe(pair[1]));
      BmpImage a = Make(pair[0]);
      BmpImage b = Make(pair[1], 1);
      const Pixel* formerA = a.Column(0);
      const Pixel* formerB = b.Column(0);
      swapper.apply(a, b);
      EXPECT_TRUE(SameImage(a, Make(pair[1], 1)));
      EXPECT_TRUE(SameImage(b, Make(pair[0])));
      // An image with heap pixels must now own the other image's former block. A 1 x 1 image keeps
      // its pixel inside itself.
      EXPECT_TRUE(PixelsInsideObject(a) ? a.Width() * a.Height() == 1 : a.Column(0) == formerB);
      EXPECT_TRUE(PixelsInsideObject(b) ? b.Width() * b.Height() == 1 : b.Column(0) == formerA);
      // After the swap, the two images share no pixels.
      a.WritePixel(0, 0, kRed);
      EXPECT_EQ(b.ReadPixel(0, 0), test::Distinct(0, 0));
    }
  }
}

TEST(ValueSemanticsTest, VectorOfImagesKeepsTheirContents) {
  // The horizontal resolution equals the width, so each image's resolution identifies it.
  const auto shapeOfWidth = [](std::int32_t width) { return Shape{24, width, 2, width, 0}; };
  std::vector<BmpImage> images;
  for (const std::int32_t width : {7, 3, 1, 5, 2}) {
    images.push_back(Make(shapeOfWidth(width), width));  // grows by moving
  }
  // Sorting by width reorders the images through moves and swaps, giving widths 1, 2, 3, 5, 7.
  std::sort(images.begin(), images.end(),
            [](const BmpImage& a, const BmpImage& b) { return a.Width() < b.Width(); });
  images.erase(images.begin() + 2);  // width 3
  // This copy of the width-1 image goes at the end.
  images.push_back(images.front());  // a copy
  const std::int32_t expectedWidths[] = {1, 2, 5, 7, 1};
  ASSERT_EQ(images.size(), std::size(expectedWidths));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::int32_t width = expectedWidths[i];
    SCOPED_TRACE(i);
    // Each image was made with its width as the seed.
    EXPECT_TRUE(SameImage(images[i], Make(shapeOfWidth(width), width)));
  }
}

#if !defined(_WIN32) && !defined(QUARVEL_SANITIZED)
TEST(ValueSemanticsTest, CopyWithoutStorageKeepsTheTarget) {
  // This probe checks that this machine enforces address-space limits.
  if (!test::LimitIsEnforced(rlim_t{256} << 20)) {
    GTEST_SKIP() << "address-space limit not enforced";
  }
  // The large source's copy needs a mapping of its own, which a cap of a
  // megabyte above the current use refuses whatever the heap holds.
  EXPECT_TRUE(test::InChild(
      [] {
        // Both images are built before the cap is applied.
        const BmpImage source = Make(kLarge);
        BmpImage target = Make(kSmall, 1);
        if (!test::LimitAddressSpaceToCurrentPlus(rlim_t{1} << 20)) return false;
        // The copy is refused under the cap, and the target must keep its kSmall, seed 1 content.
        target = source;
        const BmpImage copy(source);
        // A copy construction whose storage is refused is expected to yield a 1 x 1 image.
        return SameImage(target, Make(kSmall, 1)) && copy.Width() == 1 && copy.Height() == 1;
      },
      30));
}
#endif

}  // namespace
}  // namespace quarvel
