// ExportPixels and ImportPixels: exports checked pixel by pixel against
// PixelAt on test cards and the conformance corpus, in every format with
// padded rows; imports round-tripped; refusals leave everything as it was.
#include <quarvel/PixelBuffers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <quarvel/BmpImage.h>

#include "TestSupport.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::kSuiteDir;

constexpr std::array<PixelFormat, 5> kFormats = {PixelFormat::kGray8, PixelFormat::kRgb8,
                                                 PixelFormat::kBgr8, PixelFormat::kRgba8,
                                                 PixelFormat::kBgra8};
constexpr std::uint8_t kUntouched = 0xA5;

const char* Name(PixelFormat format) {
  switch (format) {
    case PixelFormat::kGray8:
      return "gray8";
    case PixelFormat::kRgb8:
      return "rgb8";
    case PixelFormat::kBgr8:
      return "bgr8";
    case PixelFormat::kRgba8:
      return "rgba8";
    case PixelFormat::kBgra8:
      return "bgra8";
  }
  return "?";
}

// The bytes one pixel becomes, written out per format independently of the
// library's loops.
Bytes Expected(Pixel pixel, std::int32_t depth, PixelFormat format) {
  const std::uint8_t alpha = depth == 32 ? pixel.alpha : 255;
  switch (format) {
    case PixelFormat::kGray8:
      return {static_cast<std::uint8_t>(
          (19595 * pixel.red + 38470 * pixel.green + 7471 * pixel.blue + 32768) >> 16)};
    case PixelFormat::kRgb8:
      return {pixel.red, pixel.green, pixel.blue};
    case PixelFormat::kBgr8:
      return {pixel.blue, pixel.green, pixel.red};
    case PixelFormat::kRgba8:
      return {pixel.red, pixel.green, pixel.blue, alpha};
    case PixelFormat::kBgra8:
      return {pixel.blue, pixel.green, pixel.red, alpha};
  }
  return {};
}

// Rows `pad` bytes longer than their pixels, in a buffer that also runs
// `pad` bytes past the last row; everything starts as kUntouched. With
// `pastLine` the first row starts that many bytes past a 64-byte line.
struct Buffer {
  Buffer(std::int32_t width, std::int32_t height, PixelFormat format, std::size_t pad,
         std::optional<std::size_t> pastLine = std::nullopt)
      : rowBytes(PixelFormatBytes(format) * static_cast<std::size_t>(width)),
        stride(rowBytes + pad),
        bytes(64 + stride * static_cast<std::size_t>(height) + pad, kUntouched) {
    if (pastLine) {
      const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
      start = (64 - address % 64) % 64 + *pastLine % 64;
    }
  }
  std::uint8_t* Row(std::int32_t y) {
    return bytes.data() + start + stride * static_cast<std::size_t>(y);
  }
  std::size_t rowBytes;
  std::size_t stride;
  std::size_t start = 0;
  Bytes bytes;
};

// Every pixel's bytes equal what PixelAt gives, and every other byte of the
// buffer's block is still kUntouched.
::testing::AssertionResult ExportMatches(const BmpImage& image, PixelFormat format, std::size_t pad,
                                         std::optional<std::size_t> pastLine = std::nullopt) {
  Buffer buffer(image.Width(), image.Height(), format, pad, pastLine);
  if (!ExportPixels(image, format, buffer.Row(0), buffer.stride)) {
    return ::testing::AssertionFailure() << "export refused";
  }
  const std::size_t size = PixelFormatBytes(format);
  for (std::int32_t y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = buffer.Row(y);
    for (std::int32_t x = 0; x < image.Width(); ++x) {
      const Bytes expected = Expected(image.PixelAt(x, y), image.ColorDepth(), format);
      if (Bytes(row + size * x, row + size * (x + 1)) != expected) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << ") differs from PixelAt";
      }
    }
  }
  for (std::size_t at = 0; at < buffer.bytes.size(); ++at) {
    const std::size_t inBuffer = at - buffer.start;
    const bool inRow = at >= buffer.start &&
                       inBuffer / buffer.stride < static_cast<std::size_t>(image.Height()) &&
                       inBuffer % buffer.stride < buffer.rowBytes;
    if (!inRow && buffer.bytes[at] != kUntouched) {
      return ::testing::AssertionFailure() << "byte " << at << " outside the rows was written";
    }
  }
  return ::testing::AssertionSuccess();
}

// Test cards at every depth, with sizes across the tile (64 columns) and
// band (32 rows) edges, and 32-bit pixels with varied alpha.
std::vector<BmpImage> Cards() {
  std::vector<BmpImage> cards;
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    for (const auto& size : {std::array<std::int32_t, 2>{1, 1}, {3, 2}, {67, 35}, {130, 65}}) {
      BmpImage card;
      card.SetColorDepth(depth);
      card.SetDimensions(size[0], size[1]);
      test::FillDistinct(card);
      cards.push_back(card);
    }
  }
  return cards;
}

TEST(PixelBuffersTest, ExportsEqualPixelAtOnCardsInEveryFormatAndStride) {
  for (const BmpImage& card : Cards()) {
    for (const PixelFormat format : kFormats) {
      for (const std::size_t pad : {0, 1, 5}) {
        SCOPED_TRACE(std::to_string(card.Width()) + "x" + std::to_string(card.Height()) + " at " +
                     std::to_string(card.ColorDepth()) + " as " + Name(format) + " pad " +
                     std::to_string(pad));
        EXPECT_TRUE(ExportMatches(card, format, pad));
      }
    }
  }
}

// A buffer of more than 8 MiB is written past the caches, whole lines
// apart from the ends of each tile's run: rows padded by 5 bytes put those
// ends at every offset from a line boundary.
TEST(PixelBuffersTest, ExportsOfLargeBuffersEqualPixelAt) {
  BmpImage image;
  image.SetColorDepth(32);
  image.SetDimensions(1700, 1700);
  test::FillDistinct(image);
  for (const PixelFormat format : {PixelFormat::kRgba8, PixelFormat::kRgb8}) {
    SCOPED_TRACE(Name(format));
    EXPECT_TRUE(ExportMatches(image, format, 5));
  }
}

// A large buffer whose rows start off a line boundary, all at the same
// place in their lines, is cut into tiles from the first column that starts
// a line: the columns before it go first, each tile after them stores whole
// lines. 16 bytes past a line (as malloc gives) puts that column at 48, 16
// and 12 for 1-, 3- and 4-byte pixels; 1 byte past, no 4-byte pixel starts a
// line and the tiles start at column 0.
TEST(PixelBuffersTest, ExportsIntoLargeBuffersOffALineEqualPixelAt) {
  struct Case {
    PixelFormat format;
    std::int32_t width;
    std::int32_t height;
    std::size_t pastLine;
  };
  // Each buffer just over the 8 MiB from which it is streamed.
  for (const Case& at :
       {Case{PixelFormat::kGray8, 4096, 2049, 16}, Case{PixelFormat::kBgr8, 2048, 1366, 16},
        Case{PixelFormat::kRgba8, 2048, 1025, 16}, Case{PixelFormat::kBgra8, 2048, 1025, 1}}) {
    SCOPED_TRACE(std::string(Name(at.format)) + " " + std::to_string(at.pastLine) + " past a line");
    BmpImage image;
    image.SetColorDepth(32);
    image.SetDimensions(at.width, at.height);
    test::FillDistinct(image);
    EXPECT_TRUE(ExportMatches(image, at.format, 0, at.pastLine));
  }
}

TEST(PixelBuffersTest, ExportsEqualPixelAtOnEveryCorpusFileThatLoads) {
  std::error_code error;
  if (!fs::is_directory(kSuiteDir, error)) GTEST_SKIP() << "no bmpsuite corpus at " << kSuiteDir;
  int loaded = 0;
  for (fs::recursive_directory_iterator it(kSuiteDir, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != ".bmp") continue;
    BmpImage image;
    if (!image.LoadFile(it->path())) continue;
    ++loaded;
    for (const PixelFormat format : kFormats) {
      SCOPED_TRACE(it->path().string() + " as " + Name(format));
      EXPECT_TRUE(ExportMatches(image, format, 3));
    }
  }
  EXPECT_GT(loaded, 0) << "no corpus file loaded";
}

TEST(PixelBuffersTest, GrayIsTheRoundedLumaOfRedGreenAndBlue) {
  struct Case {
    Pixel pixel;
    std::uint8_t gray;
  };
  // Pillow's "L" of (255,0,0), (0,255,0), (0,0,255), white, black and a mix.
  const Case cases[] = {{{0, 0, 255, 0}, 76},      {{0, 255, 0, 0}, 150}, {{255, 0, 0, 0}, 29},
                        {{255, 255, 255, 9}, 255}, {{0, 0, 0, 0}, 0},     {{30, 20, 10, 0}, 18}};
  for (const Case& c : cases) {
    BmpImage image;
    image.PixelAt(0, 0) = c.pixel;
    std::uint8_t gray = 0;
    ASSERT_TRUE(ExportPixels(image, PixelFormat::kGray8, &gray, 1));
    EXPECT_EQ(gray, c.gray) << ::testing::PrintToString(c.pixel);
  }
}

// Bytes that differ everywhere, so a misplaced byte shows.
Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

TEST(PixelBuffersTest, ImportsRoundTripThroughExportInEveryFormat) {
  struct Expect {
    PixelFormat format;
    std::int32_t depth;
  };
  const Expect expects[] = {{PixelFormat::kGray8, 8},
                            {PixelFormat::kRgb8, 24},
                            {PixelFormat::kBgr8, 24},
                            {PixelFormat::kRgba8, 32},
                            {PixelFormat::kBgra8, 32}};
  for (const Expect& expect : expects) {
    for (const auto& size : {std::array<std::int32_t, 2>{1, 1}, {5, 3}, {131, 70}}) {
      SCOPED_TRACE(std::string(Name(expect.format)) + " " + std::to_string(size[0]) + "x" +
                   std::to_string(size[1]));
      const std::size_t rowBytes = PixelFormatBytes(expect.format) * size[0];
      const std::size_t stride = rowBytes + 7;
      const Bytes source = Noise(stride * size[1], static_cast<std::uint32_t>(size[0]));
      BmpImage image;
      image.xPelsPerMeter = 1234;
      ASSERT_TRUE(ImportPixels(image, size[0], size[1], expect.format, source.data(), stride));
      EXPECT_TRUE(test::ImageIs(image, size[0], size[1], expect.depth));
      EXPECT_EQ(image.xPelsPerMeter, 1234) << "the resolution is kept";
      if (expect.depth == 8) {
        for (std::int32_t i = 0; i < 256; ++i) {
          const auto level = static_cast<std::uint8_t>(i);
          ASSERT_EQ(image.PaletteEntry(i), (Pixel{level, level, level, 0}));
        }
      }
      // Pixels without alpha in the source carry 0, as loaded files do.
      if (expect.depth != 32) {
        EXPECT_EQ(image.PixelAt(size[0] - 1, size[1] - 1).alpha, 0);
      }
      Buffer back(size[0], size[1], expect.format, 2);
      ASSERT_TRUE(ExportPixels(image, expect.format, back.Row(0), back.stride));
      for (std::int32_t y = 0; y < size[1]; ++y) {
        const std::uint8_t* from = source.data() + stride * y;
        ASSERT_EQ(Bytes(back.Row(y), back.Row(y) + rowBytes), Bytes(from, from + rowBytes))
            << "row " << y;
      }
      // And through a file: the depth the import chose keeps every pixel.
      BmpImage reloaded;
      ASSERT_TRUE(test::LoadBytes(reloaded, test::SaveBytes(image)));
      EXPECT_TRUE(test::SamePixels(reloaded, image));
    }
  }
}

// An image of more than 8 MiB has its columns written past the caches,
// whole lines apart from the ends of each slice: 1700 rows put those ends
// at every offset from a line boundary. Exported again, the buffer is
// unchanged.
TEST(PixelBuffersTest, ImportsOfLargeImagesRoundTrip) {
  constexpr std::int32_t kSide = 1700;
  for (const PixelFormat format : {PixelFormat::kGray8, PixelFormat::kRgb8, PixelFormat::kBgra8}) {
    SCOPED_TRACE(Name(format));
    const std::size_t rowBytes = PixelFormatBytes(format) * kSide;
    const std::size_t stride = rowBytes + 7;
    const Bytes source = Noise(stride * kSide, 99);
    BmpImage image;
    ASSERT_TRUE(ImportPixels(image, kSide, kSide, format, source.data(), stride));
    Bytes back(stride * kSide);
    ASSERT_TRUE(ExportPixels(image, format, back.data(), stride));
    for (std::size_t y = 0; y < kSide; ++y) {
      ASSERT_TRUE(std::equal(source.begin() + y * stride, source.begin() + y * stride + rowBytes,
                             back.begin() + y * stride))
          << "row " << y;
    }
  }
}

TEST(PixelBuffersTest, ImportTakesPixelsAtTheirPlaces) {
  // Row 0 is the top row: red at (0,0), then (1,0) green, (0,1) blue.
  const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 99, 0, 0, 255, 1, 2, 3, 99};
  BmpImage image;
  ASSERT_TRUE(ImportPixels(image, 2, 2, PixelFormat::kRgb8, rgb, 7));
  EXPECT_TRUE(test::ImageIs(image, 2, 2, 24,
                            {{0, 0, {0, 0, 255, 0}},
                             {1, 0, {0, 255, 0, 0}},
                             {0, 1, {255, 0, 0, 0}},
                             {1, 1, {3, 2, 1, 0}}}));
}

TEST(PixelBuffersTest, ImportIntoAnImageOfTheSameSizeReplacesDepthPaletteAndPixels) {
  const Bytes bgra = Noise(4 * 5 * 3, 11);
  const Bytes gray = Noise(5 * 3, 12);
  BmpImage image;
  image.SetColorDepth(8);
  image.SetDimensions(5, 3);
  test::FillOddPalette(image);
  ASSERT_TRUE(ImportPixels(image, 5, 3, PixelFormat::kBgra8, bgra.data(), 4 * 5));
  EXPECT_TRUE(test::ImageIs(image, 5, 3, 32,
                            {{4, 2, {bgra[56], bgra[57], bgra[58], bgra[59]}},
                             {1, 0, {bgra[4], bgra[5], bgra[6], bgra[7]}}}));
  ASSERT_TRUE(ImportPixels(image, 5, 3, PixelFormat::kGray8, gray.data(), 5));
  EXPECT_TRUE(test::ImageIs(image, 5, 3, 8, {{4, 2, {gray[14], gray[14], gray[14], 0}}}));
  EXPECT_EQ(image.PaletteEntry(200), (Pixel{200, 200, 200, 0}));
}

TEST(PixelBuffersTest, RefusalsLeaveTheImageAndBufferAsTheyWere) {
  const Bytes source(64, 7);
  struct Case {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    PixelFormat format;
    const std::uint8_t* source;
    std::size_t stride;
  };
  const Case cases[] = {
      {"null source", 2, 2, PixelFormat::kRgb8, nullptr, 6},
      {"stride short of a row", 2, 2, PixelFormat::kRgb8, source.data(), 5},
      {"zero width", 0, 2, PixelFormat::kGray8, source.data(), 4},
      {"zero height", 2, 0, PixelFormat::kGray8, source.data(), 4},
      {"negative width", -1, 2, PixelFormat::kGray8, source.data(), 4},
      {"over the pixel limit", 1 << 15, (1 << 13) + 1, PixelFormat::kGray8, source.data(),
       std::size_t{1} << 15},
      {"rows past the address space", 2, 3, PixelFormat::kGray8, source.data(), SIZE_MAX / 2 + 1},
      {"unknown format", 2, 2, static_cast<PixelFormat>(9), source.data(), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpImage image;
    image.SetColorDepth(4);
    image.SetDimensions(3, 5);
    test::FillDistinct(image);
    image.SetPaletteEntry(2, Pixel{1, 2, 3, 4});
    const BmpImage before = image;
    EXPECT_FALSE(ImportPixels(image, c.width, c.height, c.format, c.source, c.stride));
    EXPECT_TRUE(test::ImageIs(image, 3, 5, 4));
    EXPECT_TRUE(test::SamePixels(image, before));
    EXPECT_TRUE(test::SamePalette(image, before));
  }

  struct ExportCase {
    const char* name;
    PixelFormat format;
    bool nullDestination;
    std::size_t stride;
  };
  const ExportCase exportCases[] = {
      {"null destination", PixelFormat::kBgra8, true, 12},
      {"stride short of a row", PixelFormat::kBgra8, false, 11},
      {"stride short of a gray row", PixelFormat::kGray8, false, 2},
      {"unknown format", static_cast<PixelFormat>(9), false, 64},
  };
  BmpImage image;
  image.SetDimensions(3, 2);
  for (const ExportCase& c : exportCases) {
    SCOPED_TRACE(c.name);
    Bytes destination(64, kUntouched);
    EXPECT_FALSE(
        ExportPixels(image, c.format, c.nullDestination ? nullptr : destination.data(), c.stride));
    EXPECT_EQ(destination, Bytes(64, kUntouched));
  }
}

}  // namespace
}  // namespace quarvel
