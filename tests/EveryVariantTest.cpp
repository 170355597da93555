// Every-variant reading, one table per row source: RLE8 and RLE4, bit
// fields of any layout, top-down rows, OS/2 headers; and what stays refused.
// The default reader's answers for the same files are checked beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "tests/TestSupport.h"

namespace quarvel {
namespace {

using test::Bytes;
using test::ByteWriter;
using test::HeaderFields;
using test::Headers;

LoadReport Load(BmpImage& image, const Bytes& bytes, bool everyVariant) {
  LoadReport report;
  LoadOptions options;
  options.everyVariant = everyVariant;
  image.LoadFromMemory(bytes.data(), bytes.size(), report, options);
  return report;
}

// The palette of the RLE files: entry i differs from every other entry.
Pixel Entry(std::int32_t i) {
  return Pixel{static_cast<std::uint8_t>(10 * i + 1), static_cast<std::uint8_t>(200 - 7 * i),
               static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(i)};
}

Bytes RleFile(std::int32_t depth, std::int32_t width, std::int32_t height, const Bytes& data) {
  const std::int32_t entries = 1 << depth;
  HeaderFields h;
  h.bitCount = static_cast<std::uint16_t>(depth);
  h.compression = depth == 8 ? 1 : 2;
  h.width = width;
  h.height = height;
  h.offBits = static_cast<std::uint32_t>(54 + 4 * entries);
  h.sizeImage = static_cast<std::uint32_t>(data.size());
  ByteWriter out = Headers(h);
  for (std::int32_t i = 0; i < entries; ++i) out.Entry(Entry(i));
  return out.Append(data).Get();
}

constexpr int W = -1;  // white: a pixel the file never reached

struct RleCase {
  const char* name;
  std::int32_t depth;
  std::int32_t width;
  std::int32_t height;
  Bytes data;
  std::vector<int> indices;  // top row first; W for white
  bool complete;
};

// Test listings show the case's name, not its bytes.
void PrintTo(const RleCase& c, std::ostream* out) {
  *out << c.name;
}

class RleRows : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleRows, DecodeAsWritten) {
  const RleCase& c = GetParam();
  BmpImage image;
  const LoadReport report = Load(image, RleFile(c.depth, c.width, c.height, c.data), true);
  ASSERT_TRUE(report.Loaded()) << DescribeLoad(report);
  EXPECT_EQ(report.Complete(), c.complete) << DescribeLoad(report);
  EXPECT_EQ(report.variants, static_cast<std::uint32_t>(kVariantRle));
  ASSERT_EQ(image.Width(), c.width);
  ASSERT_EQ(image.Height(), c.height);
  EXPECT_EQ(image.ColorDepth(), c.depth);
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t x = 0; x < c.width; ++x) {
      const int index = c.indices[static_cast<std::size_t>(y * c.width + x)];
      const Pixel expected = index == W ? kWhite : Entry(index);
      EXPECT_EQ(image.ReadPixel(x, y), expected) << "pixel (" << x << "," << y << ")";
    }
  }
  // The default reader refuses every RLE file for its compression.
  BmpImage plain;
  EXPECT_EQ(Load(plain, RleFile(c.depth, c.width, c.height, c.data), false).status,
            LoadStatus::kCompressionNotSupported);
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, RleRows,
    ::testing::Values(
        // Rows are bottom-up: the first row of data is the image's last row.
        RleCase{"EncodedRuns8",
                8,
                4,
                2,
                {2, 5, 2, 6, 0, 0, 4, 7, 0, 1},
                {7, 7, 7, 7, 5, 5, 6, 6},
                true},
        RleCase{"AbsoluteRunsWithPad8",
                8,
                5,
                2,
                {0, 3, 1, 2, 3, 0, 2, 9, 0, 0, 0, 4, 4, 5, 6, 7, 1, 8, 0, 1},
                {4, 5, 6, 7, 8, 1, 2, 3, 9, 9},
                true},
        // Delta: two right and one up; the pixels passed over are entry 0.
        RleCase{"DeltaSkipsToEntryZero8",
                8,
                4,
                3,
                {1, 5, 0, 2, 2, 1, 1, 6, 0, 0, 4, 7, 0, 1},
                {7, 7, 7, 7, 0, 0, 0, 6, 5, 0, 0, 0},
                true},
        // End of line early, then end of bitmap early: the rest is entry 0.
        RleCase{"EarlyEndsGiveEntryZero8",
                8,
                3,
                3,
                {1, 4, 0, 0, 2, 5, 0, 1},
                {0, 0, 0, 5, 5, 0, 4, 0, 0},
                true},
        // Runs past the row are cut at its edge; the next row is untouched.
        RleCase{"RunsCutAtTheEdge8",
                8,
                2,
                2,
                {9, 3, 0, 4, 1, 2, 3, 4, 0, 0, 2, 6, 0, 1},
                {6, 6, 3, 3},
                true},
        // A delta past the top ends the image: nothing is written outside it.
        RleCase{"DeltaPastTheTop8", 8, 2, 2, {1, 3, 0, 2, 0, 200, 2, 9}, {0, 0, 3, 0}, true},
        // The bytes run out in the second row: what arrived stands, the
        // rest is white and the load is cut short.
        RleCase{"CutShort8", 8, 3, 3, {3, 2, 0, 0, 1, 4}, {W, W, W, 4, W, W, 2, 2, 2}, false},
        RleCase{"CutInsideAnAbsoluteRun8", 8, 4, 1, {0, 4, 1, 2}, {1, 2, W, W}, false},
        RleCase{"EncodedRunsAlternate4", 4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}, true},
        // Three pixels in two bytes (a whole word), five in three plus a pad.
        RleCase{"AbsoluteRuns4",
                4,
                8,
                1,
                {0, 3, 0x34, 0x50, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 1},
                {3, 4, 5, 6, 7, 8, 9, 10},
                true},
        RleCase{
            "DeltaAndCutShort4", 4, 4, 2, {0, 2, 1, 0, 2, 0x11}, {W, W, W, W, 0, 1, 1, W}, false}),
    [](const ::testing::TestParamInfo<RleCase>& test) { return std::string(test.param.name); });

// RLE rows wider than the load's 4 MiB band decode in pieces: runs,
// absolute runs and deltas that cross a piece's edge, an early end of line,
// and a file cut inside an absolute run that crosses one. The file is made
// from random operations while the indices they give are kept beside it.
TEST(EveryVariant, RleRowsWiderThanTheBand) {
  constexpr std::int32_t kWidth = (std::int32_t{4} << 20) + 5000;
  constexpr std::int32_t kEdge = 4194240;  // where the second piece starts
  constexpr std::int32_t kHeight = 3;
  for (const std::int32_t depth : {4, 8}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    std::mt19937 random(static_cast<std::uint32_t>(depth));
    const auto below = [&random](std::int32_t n) {
      return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(n));
    };
    // Rows bottom-up, as the file stores them.
    std::vector<std::vector<int>> rows(kHeight, std::vector<int>(kWidth, 0));
    Bytes data;
    std::size_t cutAt = 0;
    std::int32_t cutKept = 0;
    for (std::int32_t row = 0; row < kHeight; ++row) {
      std::vector<int>& indices = rows[static_cast<std::size_t>(row)];
      std::int32_t x = 0;
      // Long runs far from the edge; small operations of every kind near it.
      while (x < kWidth) {
        const bool near = x > kEdge - 700 && x < kEdge + 700;
        // The last row's cut comes in an absolute run across the edge.
        const bool approach = row == 2 && cutAt == 0 && near && x < kEdge;
        const bool acrossEdge = approach && x > kEdge - 200;
        const std::int32_t most = approach ? 100 : 255;
        const std::int32_t kind = acrossEdge ? 1 : near ? below(3) : 0;
        if (row == 1 && x > kEdge + 200) break;  // an early end of line
        if (kind == 0) {
          const std::int32_t count = near ? 1 + below(most) : 255;
          const auto value = static_cast<std::uint8_t>(below(256));
          data.insert(data.end(), {static_cast<std::uint8_t>(count), value});
          for (std::int32_t k = 0; k < count && x < kWidth; ++k, ++x) {
            indices[static_cast<std::size_t>(x)] =
                depth == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 0x0F);
          }
        } else if (kind == 1) {
          const std::int32_t count = acrossEdge ? 250 : 3 + below(most - 2);
          const std::int32_t bytes = depth == 8 ? count : (count + 1) / 2;
          const bool cutHere = acrossEdge;
          data.insert(data.end(), {0, static_cast<std::uint8_t>(count)});
          for (std::int32_t k = 0; k < bytes; ++k) {
            const auto byte = static_cast<std::uint8_t>(below(256));
            data.push_back(byte);
            if (depth == 8) {
              if (x < kWidth) indices[static_cast<std::size_t>(x++)] = byte;
            } else {
              if (x < kWidth) indices[static_cast<std::size_t>(x++)] = byte >> 4;
              if (2 * k + 1 < count && x < kWidth)
                indices[static_cast<std::size_t>(x++)] = byte & 15;
            }
            if (cutHere && cutAt == 0 && x > kEdge + 10) {
              cutAt = data.size();
              cutKept = x;
            }
          }
          if (bytes % 2 != 0) data.push_back(0);
        } else {
          const std::int32_t right = 1 + below(most);
          data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(right), 0});
          x = std::min(x + right, kWidth);  // passed over: index 0, as the rows hold
        }
      }
      data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    ASSERT_NE(cutAt, 0u);

    const auto expectRows = [&](const BmpImage& image, std::int32_t rowsWhole, std::int32_t kept) {
      for (std::int32_t row = 0; row < kHeight; ++row) {
        const std::int32_t y = kHeight - 1 - row;
        const std::vector<int>& indices = rows[static_cast<std::size_t>(row)];
        std::int32_t wrong = 0;
        for (std::int32_t x = 0; x < kWidth; ++x) {
          const bool arrived = row < rowsWhole || (row == rowsWhole && x < kept);
          const Pixel expected = arrived ? Entry(indices[static_cast<std::size_t>(x)]) : kWhite;
          if (image.ReadPixel(x, y) != expected && wrong++ < 3) {
            ADD_FAILURE() << "pixel (" << x << "," << y << ")";
          }
        }
      }
    };
    BmpImage image;
    const LoadReport whole = Load(image, RleFile(depth, kWidth, kHeight, data), true);
    ASSERT_TRUE(whole.Complete()) << DescribeLoad(whole);
    expectRows(image, kHeight, 0);

    data.resize(cutAt);
    const LoadReport cut = Load(image, RleFile(depth, kWidth, kHeight, data), true);
    ASSERT_TRUE(cut.Loaded());
    EXPECT_FALSE(cut.Complete());
    EXPECT_EQ(cut.rowsRead, 2);
    expectRows(image, 2, cutKept);
  }
}

// CheckBmpFile with the option reports what the load would, RLE rows
// counted by decoding them; without it, the default reader's refusal.
TEST(EveryVariant, CheckBmpFileReportsAsTheLoadDoes) {
  test::TempDir dir;
  const std::string path = dir.File("rle.bmp");
  for (const Bytes& data : {Bytes{3, 2, 0, 0, 1, 4}, Bytes{3, 2, 0, 0, 0, 1}, Bytes{0, 2, 0, 3}}) {
    const Bytes file = RleFile(8, 3, 3, data);
    test::WriteFile(path, file);
    LoadOptions options;
    options.everyVariant = true;
    const LoadReport checked = CheckBmpFile(path.c_str(), options);
    BmpImage image;
    const LoadReport loaded = Load(image, file, true);
    EXPECT_EQ(checked.status, loaded.status);
    EXPECT_EQ(checked.rowsRead, loaded.rowsRead);
    EXPECT_EQ(checked.variants, loaded.variants);
    EXPECT_EQ(DescribeLoad(checked), DescribeLoad(loaded));
    EXPECT_EQ(CheckBmpFile(path.c_str()).status, LoadStatus::kCompressionNotSupported);
  }
}

TEST(EveryVariant, RleStoredTopDownIsRefused) {
  Bytes file = RleFile(8, 2, 2, {2, 1, 0, 1});
  file[22] = 0xFE;  // height -2
  file[23] = file[24] = file[25] = 0xFF;
  BmpImage image;
  EXPECT_EQ(Load(image, file, true).status, LoadStatus::kTopDown);
}

// Bit fields: one pixel word under each layout, each channel v x 255 / max
// rounded.
struct MaskCase {
  const char* name;
  std::int32_t bits;
  std::uint32_t headerSize;  // 40: the masks follow the header
  std::uint32_t compression;
  std::uint32_t masks[4];  // red, green, blue, alpha
  std::uint32_t word;
  Pixel expected;
  std::uint32_t variants;
};

void PrintTo(const MaskCase& c, std::ostream* out) {
  *out << c.name;
}

Bytes MaskFile(const MaskCase& c, std::int32_t height) {
  const bool after = c.headerSize == 40;
  const std::uint32_t maskBytes = !after ? 0 : c.compression == 6 ? 16 : 12;
  ByteWriter out;
  const std::uint32_t offBits = 14 + c.headerSize + maskBytes;
  out.U16(0x4D42).U32(0).U16(0).U16(0).U32(offBits);
  out.U32(c.headerSize).I32(1).I32(height).U16(1).U16(static_cast<std::uint16_t>(c.bits));
  out.U32(c.compression).U32(0).I32(2835).I32(2835).U32(0).U32(0);
  const std::size_t inHeader = after ? (c.compression == 6 ? 4 : 3) : c.headerSize >= 56 ? 4 : 3;
  for (std::size_t i = 0; i < inHeader; ++i) out.U32(c.masks[i]);
  if (!after) out.Repeat(0, 14 + c.headerSize - out.Size());
  for (std::int32_t y = 0; y < std::abs(height); ++y) {
    if (c.bits == 16) {
      out.U16(static_cast<std::uint16_t>(c.word)).U16(0);
    } else {
      out.U32(c.word);
    }
  }
  return out.Get();
}

class MaskRows : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskRows, ScaleEveryChannel) {
  const MaskCase& c = GetParam();
  for (const std::int32_t height : {1, -1}) {
    BmpImage image;
    const LoadReport report = Load(image, MaskFile(c, height), true);
    ASSERT_TRUE(report.Complete()) << DescribeLoad(report);
    EXPECT_EQ(image.ReadPixel(0, 0), c.expected) << "height " << height;
    EXPECT_EQ(report.variants, c.variants | (height < 0 ? kVariantTopDown : 0u));
    EXPECT_EQ(report.alphaMask, c.masks[3]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, MaskRows,
    ::testing::Values(
        // The 5-5-5 default of a 16-bit file, scaled: 31 is 255, not 248.
        MaskCase{"FiveFiveFiveDefault",
                 16,
                 40,
                 0,
                 {0x7C00, 0x03E0, 0x001F, 0},
                 0x7FFF,
                 Pixel{255, 255, 255, 0},
                 0},
        MaskCase{
            "FiveSixFive", 16, 40, 3, {0xF800, 0x07E0, 0x001F, 0}, 0x0821, Pixel{8, 4, 8, 0}, 0},
        // Two, three and one bits, in no usual order.
        MaskCase{"TwoThreeOne",
                 16,
                 40,
                 3,
                 {0x0003, 0x001C, 0x0020, 0},
                 0x0036,
                 Pixel{255, 182, 170, 0},
                 0},
        MaskCase{"FourFourFourFourInA56ByteHeader",
                 16,
                 56,
                 3,
                 {0x0F00, 0x00F0, 0x000F, 0xF000},
                 0x8421,
                 Pixel{17, 34, 68, 136},
                 0},
        MaskCase{"AlphaBitFieldsAfterTheHeader16",
                 16,
                 40,
                 6,
                 {0x7C00, 0x03E0, 0x001F, 0x8000},
                 0x8000,
                 Pixel{0, 0, 0, 255},
                 kVariantBitFields},
        MaskCase{"TenTenTenTwo",
                 32,
                 108,
                 3,
                 {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                 0x7FF80000,
                 Pixel{0, 128, 255, 85},
                 kVariantBitFields},
        MaskCase{"ReversedBytesInA124ByteHeader",
                 32,
                 124,
                 3,
                 {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
                 0x44332211,
                 Pixel{0x33, 0x22, 0x11, 0x44},
                 kVariantBitFields},
        MaskCase{"ElevenBitsInA52ByteHeader",
                 32,
                 52,
                 3,
                 {0x0007FF00, 0x000000FF, 0xFFF80000, 0},
                 0x00040080,
                 Pixel{0, 128, 128, 0},
                 kVariantBitFields},
        MaskCase{"AlphaBitFields32",
                 32,
                 40,
                 6,
                 {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
                 0x11223344,
                 Pixel{0x33, 0x22, 0x11, 0x44},
                 kVariantBitFields}),
    [](const ::testing::TestParamInfo<MaskCase>& test) { return std::string(test.param.name); });

TEST(EveryVariant, MasksThatOverlapOrHaveGapsAreRefused) {
  for (const MaskCase& c :
       {MaskCase{"Overlap", 16, 40, 3, {0x7C00, 0x07E0, 0x001F, 0}, 0, kWhite, 0},
        MaskCase{"Gap", 32, 40, 3, {0x00FF00FF, 0x0000FF00, 0, 0}, 0, kWhite, 0},
        MaskCase{"NoColour", 16, 56, 3, {0, 0, 0, 0xF000}, 0, kWhite, 0}}) {
    BmpImage image;
    EXPECT_EQ(Load(image, MaskFile(c, 1), true).status, LoadStatus::kMasksNotSupported) << c.name;
  }
}

TEST(EveryVariant, TheDefaultKeepsItsOwnSixteenBitDecodeAndRefusals) {
  const MaskCase fiveFiveFive{"", 16, 40, 0, {0x7C00, 0x03E0, 0x001F, 0}, 0x7FFF, kWhite, 0};
  BmpImage image;
  ASSERT_TRUE(Load(image, MaskFile(fiveFiveFive, 1), false).Loaded());
  EXPECT_EQ(image.ReadPixel(0, 0), (Pixel{248, 248, 248, 0}));
  const MaskCase thirtyTwo{"", 32, 40, 3, {0xFF0000, 0xFF00, 0xFF, 0}, 0, kWhite, 0};
  EXPECT_EQ(Load(image, MaskFile(thirtyTwo, 1), false).status,
            LoadStatus::kCompressionNotSupported);
  EXPECT_EQ(Load(image, MaskFile(fiveFiveFive, -1), false).status, LoadStatus::kTopDown);
}

// Top-down rows at every depth read as the same rows stored bottom-up.
TEST(EveryVariant, TopDownRowsAtEveryDepth) {
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    BmpImage source;
    ASSERT_TRUE(source.SetColorDepth(depth));
    ASSERT_TRUE(source.SetDimensions(37, 5));
    test::FillOddPalette(source);
    test::FillDistinct(source);
    std::vector<std::uint8_t> bottomUp;
    ASSERT_TRUE(source.SaveToMemory(bottomUp));
    // Reverse the rows and negate the height.
    const std::uint32_t offBits = bottomUp[10] | (bottomUp[11] << 8);
    const std::size_t rowSize = (bottomUp.size() - offBits) / 5;
    Bytes topDown(bottomUp.begin(), bottomUp.begin() + offBits);
    for (std::size_t row = 5; row-- > 0;) {
      const auto start = bottomUp.begin() + static_cast<std::ptrdiff_t>(offBits + row * rowSize);
      topDown.insert(topDown.end(), start, start + static_cast<std::ptrdiff_t>(rowSize));
    }
    topDown[22] = 0xFB;  // -5
    topDown[23] = topDown[24] = topDown[25] = 0xFF;

    BmpImage expected;
    BmpImage actual;
    ASSERT_TRUE(Load(expected, bottomUp, true).Loaded());
    const LoadReport report = Load(actual, topDown, true);
    ASSERT_TRUE(report.Complete()) << depth << ": " << DescribeLoad(report);
    EXPECT_EQ(report.variants, static_cast<std::uint32_t>(kVariantTopDown));
    EXPECT_EQ(actual.ColorDepth(), depth);
    EXPECT_TRUE(test::SamePixels(actual, expected)) << depth << " bits";

    // Cut in the middle of its third row: the rows below are white.
    topDown.resize(offBits + 2 * rowSize + rowSize / 2);
    const LoadReport cut = Load(actual, topDown, true);
    EXPECT_TRUE(cut.Loaded());
    EXPECT_EQ(cut.rowsRead, 2);
    EXPECT_EQ(actual.ReadPixel(3, 1), expected.ReadPixel(3, 1)) << depth;
    for (std::int32_t y = 2; y < 5; ++y) EXPECT_EQ(actual.ReadPixel(3, y), kWhite) << depth;
  }
}

// Rows of more than 4 MiB load in pieces: top-down, and at 16 bits through
// the bit-fields decoder, whole and cut inside the first piece of a row.
TEST(EveryVariant, TopDownRowsWiderThanTheBand) {
  for (const std::int32_t depth : {4, 8, 16, 24, 32}) {
    const std::int32_t width = (std::int32_t{4} << 20) * 8 / depth + 1000;
    BmpImage source;
    ASSERT_TRUE(source.SetColorDepth(depth));
    ASSERT_TRUE(source.SetDimensions(width, 2));
    test::FillOddPalette(source);
    test::FillDistinct(source);
    std::vector<std::uint8_t> bottomUp;
    ASSERT_TRUE(source.SaveToMemory(bottomUp));
    const std::uint32_t offBits = bottomUp[10] | (bottomUp[11] << 8);
    const std::size_t rowSize = (bottomUp.size() - offBits) / 2;
    Bytes topDown(bottomUp.begin(), bottomUp.begin() + offBits);
    for (std::size_t row = 2; row-- > 0;) {
      const auto start = bottomUp.begin() + static_cast<std::ptrdiff_t>(offBits + row * rowSize);
      topDown.insert(topDown.end(), start, start + static_cast<std::ptrdiff_t>(rowSize));
    }
    topDown[22] = 0xFE;  // -2
    topDown[23] = topDown[24] = topDown[25] = 0xFF;

    BmpImage expected;
    BmpImage actual;
    ASSERT_TRUE(Load(expected, bottomUp, true).Loaded());
    ASSERT_TRUE(Load(actual, topDown, true).Complete()) << depth;
    EXPECT_TRUE(test::SamePixels(actual, expected)) << depth << " bits";

    // Cut a little way into the second row: it is white, as a whole row.
    topDown.resize(offBits + rowSize + 1000);
    const LoadReport cut = Load(actual, topDown, true);
    EXPECT_TRUE(cut.Loaded());
    EXPECT_EQ(cut.rowsRead, 1);
    EXPECT_EQ(actual.ReadPixel(width - 1, 0), expected.ReadPixel(width - 1, 0)) << depth;
    EXPECT_EQ(actual.ReadPixel(0, 1), kWhite) << depth;
    EXPECT_EQ(actual.ReadPixel(width - 1, 1), kWhite) << depth;
  }
}

// OS/2 headers: 1.x with 16-bit sizes and 3-byte palette entries, 2.x cut
// to 16 bytes. A 2 x 2 8-bit picture, indices 1 2 / 3 1 from the top.
Bytes Os2File(std::uint32_t headerSize) {
  const std::int32_t entrySize = headerSize == 12 ? 3 : 4;
  ByteWriter out;
  out.U16(0x4D42).U32(0).U16(0).U16(0).U32(14 + headerSize + 4 * entrySize);
  out.U32(headerSize);
  if (headerSize == 12) {
    out.U16(2).U16(2).U16(1).U16(8);
  } else {
    out.I32(2).I32(2).U16(1).U16(8).Repeat(0, headerSize - 16);
  }
  for (std::int32_t i = 0; i < 4; ++i) {
    out.U8(static_cast<std::uint8_t>(40 * i)).U8(static_cast<std::uint8_t>(50 + i));
    out.U8(static_cast<std::uint8_t>(250 - i));
    if (entrySize == 4) out.U8(0);
  }
  out.Append({3, 1, 0, 0, 1, 2, 0, 0});
  return out.Get();
}

TEST(EveryVariant, Os2Headers) {
  for (const std::uint32_t size : {12u, 16u, 24u}) {
    BmpImage image;
    const LoadReport report = Load(image, Os2File(size), true);
    ASSERT_TRUE(report.Complete()) << size << ": " << DescribeLoad(report);
    EXPECT_EQ(report.variants, static_cast<std::uint32_t>(kVariantOs2Header));
    EXPECT_EQ(report.paletteEntries, 4);
    EXPECT_TRUE(test::ImageIs(image, 2, 2, 8,
                              {{0, 0, Pixel{40, 51, 249, 0}},
                               {1, 0, Pixel{80, 52, 248, 0}},
                               {0, 1, Pixel{120, 53, 247, 0}},
                               {1, 1, Pixel{40, 51, 249, 0}}}))
        << size;
    EXPECT_EQ(image.PaletteEntry(4), kWhite);
    EXPECT_EQ(DescribeVariants(report),
              size == 12 ? std::string("OS/2 1.x header")
                         : "OS/2 2.x header of " + std::to_string(size) + " bytes");
    // The default reader names the short OS/2 headers as its cause (a
    // longer one it takes for a 40-byte header).
    if (size < 20) {
      BmpImage plain;
      EXPECT_EQ(Load(plain, Os2File(size), false).status, LoadStatus::kHeaderSizeNotSupported);
    }
  }
}

// What no reader here can use keeps its cause with the option on.
TEST(EveryVariant, UnusableFilesKeepTheirCause) {
  struct Refusal {
    std::uint32_t headerSize;
    std::uint16_t bits;
    std::uint32_t compression;
    LoadStatus status;
  };
  for (const Refusal& r :
       {Refusal{40, 24, 4, LoadStatus::kCompressionNotSupported},  // JPEG
        Refusal{40, 24, 5, LoadStatus::kCompressionNotSupported},  // PNG
        Refusal{64, 1, 3, LoadStatus::kCompressionNotSupported},   // Huffman
        Refusal{64, 24, 4, LoadStatus::kCompressionNotSupported},  // RLE24
        Refusal{40, 64, 0, LoadStatus::kDepthNotSupported},
        Refusal{40, 8, 2, LoadStatus::kCompressionNotSupported},  // RLE4 at 8
        Refusal{20, 24, 0, LoadStatus::kLoaded}, Refusal{44, 24, 0, LoadStatus::kLoaded},
        Refusal{100, 24, 0, LoadStatus::kHeaderSizeNotSupported}}) {
    ByteWriter out;
    out.U16(0x4D42).U32(0).U16(0).U16(0).U32(14 + r.headerSize);
    out.U32(r.headerSize).I32(1).I32(1).U16(1).U16(r.bits).U32(r.compression);
    out.Repeat(0, 14 + r.headerSize + 8 - out.Size());
    BmpImage image;
    EXPECT_EQ(Load(image, out.Get(), true).status, r.status)
        << r.headerSize << " " << r.bits << " " << r.compression;
  }
}

}  // namespace
}  // namespace quarvel
