// Why a load was refused, and what arrived of an accepted one: the report of
// LoadFile, the same from CheckBmpFile without loading, and the words for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "bmpio/LoadStatus.h"
#include "image/BmpImage.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

using test::Bytes;
using test::ByteWriter;
using test::HeaderFields;
using test::Headers;

struct RefusedCase {
  const char* name;
  Bytes bytes;
  LoadStatus status;
  const char* cause;  // the description, exactly
};

Bytes WithFields(void (*change)(HeaderFields&)) {
  HeaderFields fields;
  change(fields);
  return Headers(fields).Get();
}

Bytes FirstBytes(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

// An OS/2 1.x file: a 12-byte core header (16-bit sides, planes and depth)
// and 3-byte palette entries.
Bytes Os2CoreFile() {
  ByteWriter out;
  out.U16(0x4D42).U32(26 + 6 + 4).U16(0).U16(0).U32(26 + 6);
  out.U32(12).U16(2).U16(2).U16(1).U16(1);
  out.Append({0, 0, 0, 255, 255, 255}).Append({0x40, 0, 0, 0, 0x80, 0, 0, 0});
  return out.Get();
}

std::vector<RefusedCase> RefusedCases() {
  return {
      {"empty file", {}, LoadStatus::kNotBmp, "not a BMP file (the file is empty)"},
      {"PNG file",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
       LoadStatus::kNotBmp,
       "not a BMP file (no BM signature)"},
      {"text file", Bytes(std::begin("hello, world\n"), std::end("hello, world\n") - 1),
       LoadStatus::kNotBmp, "not a BMP file (no BM signature)"},
      {"ten bytes",
       {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0},
       LoadStatus::kNotBmp,
       "not a BMP file (10 bytes, shorter than a file header)"},
      {"header cut at 30 bytes", FirstBytes(Headers(HeaderFields{}).Get(), 30),
       LoadStatus::kHeaderCutShort,
       "the header is cut short: the file ends after 30 of its 54 header bytes"},
      {"OS/2 1.x", Os2CoreFile(), LoadStatus::kHeaderSizeNotSupported,
       "OS/2 1.x files (12-byte information header) are not supported"},
      {"top-down", WithFields([](HeaderFields& f) { f.height = -1; }), LoadStatus::kTopDown,
       "top-down rows (negative height) are not supported"},
      {"RLE8", WithFields([](HeaderFields& f) {
         f.bitCount = 8;
         f.compression = 1;
       }),
       LoadStatus::kCompressionNotSupported, "RLE8 compression is not supported"},
      {"RLE4", WithFields([](HeaderFields& f) {
         f.bitCount = 4;
         f.compression = 2;
       }),
       LoadStatus::kCompressionNotSupported, "RLE4 compression is not supported"},
      {"bit fields at 32 bits", WithFields([](HeaderFields& f) {
         f.bitCount = 32;
         f.compression = 3;
       }),
       LoadStatus::kCompressionNotSupported,
       "bit fields at 32 bits are not supported (only at 16 bits)"},
      {"JPEG", WithFields([](HeaderFields& f) { f.compression = 4; }),
       LoadStatus::kCompressionNotSupported, "JPEG compression is not supported"},
      {"PNG inside", WithFields([](HeaderFields& f) { f.compression = 5; }),
       LoadStatus::kCompressionNotSupported, "PNG compression is not supported"},
      {"OS/2 RLE24", WithFields([](HeaderFields& f) {
         f.infoSize = 64;
         f.compression = 4;
       }),
       LoadStatus::kCompressionNotSupported, "RLE24 compression (OS/2) is not supported"},
      {"compression 9", WithFields([](HeaderFields& f) { f.compression = 9; }),
       LoadStatus::kCompressionNotSupported, "compression 9 is not supported"},
      {"2 bits", WithFields([](HeaderFields& f) { f.bitCount = 2; }),
       LoadStatus::kDepthNotSupported,
       "2 bits per pixel are not supported (1, 4, 8, 16, 24 and 32 are)"},
      {"width 0", WithFields([](HeaderFields& f) { f.width = 0; }), LoadStatus::kSizeNotPositive,
       "the header declares 0 x 1 pixels; width and height must be positive"},
      {"negative width", WithFields([](HeaderFields& f) { f.width = -5; }),
       LoadStatus::kSizeNotPositive,
       "the header declares -5 x 1 pixels; width and height must be positive"},
      {"30000 x 30000", WithFields([](HeaderFields& f) {
         f.width = 30000;
         f.height = 30000;
       }),
       LoadStatus::kOverLimit,
       "the header declares 30000 x 30000 pixels, over the limit of 268435456"},
      {"row over 32 bits", WithFields([](HeaderFields& f) {
         f.width = 134217728;
         f.bitCount = 32;
       }),
       LoadStatus::kOverLimit,
       "the header declares rows of 134217728 pixels at 32 bits, over 2^31 - 1 bits a row"},
  };
}

TEST(LoadStatusTest, EveryRefusalNamesItsCause) {
  test::TempDir dir;
  const std::string path = dir.File("refused.bmp");
  for (const RefusedCase& refused : RefusedCases()) {
    SCOPED_TRACE(refused.name);
    test::WriteFile(path, refused.bytes);
    BmpImage image;
    LoadReport report;
    EXPECT_FALSE(image.LoadFile(path.c_str(), report));
    EXPECT_EQ(report.status, refused.status);
    EXPECT_EQ(DescribeLoad(report), refused.cause);
    // The check without loading, and a load from memory, say the same.
    const LoadReport checked = CheckBmpFile(path.c_str());
    EXPECT_EQ(checked.status, refused.status);
    EXPECT_EQ(DescribeLoad(checked), refused.cause);
    LoadReport fromMemory;
    EXPECT_FALSE(image.LoadFromMemory(refused.bytes.data(), refused.bytes.size(), fromMemory));
    EXPECT_EQ(DescribeLoad(fromMemory), refused.cause);
  }
}

TEST(LoadStatusTest, FilesThatCannotBeOpenedGiveTheSystemsReason) {
  test::TempDir dir;
  for (const std::string& path : {dir.File("absent.bmp"), dir.Path().string()}) {
    SCOPED_TRACE(path);
    BmpImage image;
    LoadReport report;
    EXPECT_FALSE(image.LoadFile(path.c_str(), report));
    EXPECT_EQ(report.status, LoadStatus::kCannotOpen);
    EXPECT_EQ(CheckBmpFile(path.c_str()).status, LoadStatus::kCannotOpen);
  }
  LoadReport report;
  BmpImage image;
  image.LoadFile(dir.File("absent.bmp").c_str(), report);
  EXPECT_EQ(report.systemError, ENOENT);
  EXPECT_EQ(DescribeLoad(report), "No such file or directory");
  image.LoadFile(dir.Path().c_str(), report);
  EXPECT_EQ(DescribeLoad(report), "is a directory");
}

// An image whose file at `depth` has a palette or masks and padded rows.
BmpImage Card(std::int32_t depth) {
  BmpImage image;
  image.SetColorDepth(depth);
  image.SetDimensions(5, 7);
  test::FillDistinct(image);
  return image;
}

TEST(LoadStatusTest, CompleteAndCutShortFilesSayWhatArrived) {
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    const Bytes whole = test::SaveBytes(Card(depth));
    const std::size_t rowSize = (static_cast<std::size_t>(depth) * 5 + 31) / 32 * 4;
    const std::size_t rows = whole.size() - 7 * rowSize;
    test::TempDir dir;
    const std::string path = dir.File("card.bmp");

    test::WriteFile(path, whole);
    BmpImage image;
    LoadReport report;
    ASSERT_TRUE(image.LoadFile(path.c_str(), report));
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(DescribeLoad(report), "complete");
    EXPECT_EQ(report.paletteEntries, depth <= 8 ? 1 << depth : 0);
    EXPECT_EQ(report.maskWords, depth == 16 ? 3 : 0);
    EXPECT_TRUE(CheckBmpFile(path.c_str()).Complete());

    // Three whole rows and part of the fourth.
    const Bytes cut(whole.begin(),
                    whole.begin() + static_cast<std::ptrdiff_t>(rows + 3 * rowSize + 1));
    test::WriteFile(path, cut);
    ASSERT_TRUE(image.LoadFile(path.c_str(), report));
    EXPECT_FALSE(report.Complete());
    EXPECT_EQ(report.rowsRead, 3);
    EXPECT_EQ(DescribeLoad(report), "the file ends after 3 of 7 rows");
    EXPECT_EQ(CheckBmpFile(path.c_str()).rowsRead, 3);

    // Cut inside the palette or the masks.
    if (depth <= 16) {
      const Bytes early(whole.begin(), whole.begin() + 54 + 5);
      test::WriteFile(path, early);
      ASSERT_TRUE(image.LoadFile(path.c_str(), report));
      EXPECT_EQ(report.rowsRead, 0);
      const std::string expected =
          depth == 16 ? "the file ends after 0 of 7 rows and 1 of 3 bit-field masks"
                      : "the file ends after 0 of 7 rows and 1 of " + std::to_string(1 << depth) +
                            " palette entries";
      EXPECT_EQ(DescribeLoad(report), expected);
      EXPECT_EQ(DescribeLoad(CheckBmpFile(path.c_str())), expected);
    }
  }
}

}  // namespace
}  // namespace quarvel
