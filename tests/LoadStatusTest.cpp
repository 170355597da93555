// Why a load was refused, and what arrived of an accepted one: the report of
// LoadFile, the same from CheckBmpFile without loading, and the words for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "tests/RefusedInputs.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

using test::Bytes;
using test::ByteWriter;
using test::HeaderFields;
using test::Headers;

using test::RefusedCase;
using test::RefusedCases;

// Each refused case goes through three entry points on one image object, and the status, where one
// is reported, and the wording must equal those the case carries.
TEST(LoadStatusTest, EveryRefusalNamesItsCause) {
  test::TempDir dir;
  const std::string path = dir.File("refused.bmp");
  for (const RefusedCase& refused : RefusedCases()) {
    SCOPED_TRACE(refused.name);
    // The same path is rewritten for every case, so each load sees only that case's bytes.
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
    // A fresh report is used for the load from memory, and only its wording is compared here.
    LoadReport fromMemory;
    EXPECT_FALSE(image.LoadFromMemory(refused.bytes.data(), refused.bytes.size(), fromMemory));
    EXPECT_EQ(DescribeLoad(fromMemory), refused.cause);
  }
}

TEST(LoadStatusTest, FilesThatCannotBeOpenedGiveTheSystemsReason) {
  test::TempDir dir;
  // A missing file and the folder itself both fail at opening, whether they are loaded or only
  // checked.
  for (const std::string& path : {dir.File("absent.bmp"), dir.Path().string()}) {
    SCOPED_TRACE(path);
    BmpImage image;
    LoadReport report;
    EXPECT_FALSE(image.LoadFile(path.c_str(), report));
    EXPECT_EQ(report.status, LoadStatus::kCannotOpen);
    EXPECT_EQ(CheckBmpFile(path.c_str()).status, LoadStatus::kCannotOpen);
  }
  // One report serves both loads below, so the directory's wording at the end shows that the
  // second load replaced what the first one left.
  LoadReport report;
  BmpImage image;
  image.LoadFile(dir.File("absent.bmp").c_str(), report);
  // A missing file keeps the system's error number, and its description is the system's text for
  // that number.
  EXPECT_EQ(report.systemError, ENOENT);
  EXPECT_EQ(DescribeLoad(report), "No such file or directory");
  image.LoadFile(dir.Path().c_str(), report);
  EXPECT_EQ(DescribeLoad(report), "is a directory");
}

// An image whose file at `depth` has a palette or masks and padded rows.
BmpImage Card(std::int32_t depth) {
  BmpImage image;
  image.SetColorDepth(depth);
  // Five pixels per row leave padding at most depths: at 24 bits the 15 bytes of a row are padded
  // to 16.
  image.SetDimensions(5, 7);
  test::FillDistinct(image);
  return image;
}

TEST(LoadStatusTest, CompleteAndCutShortFilesSayWhatArrived) {
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    const Bytes whole = test::SaveBytes(Card(depth));
    // Rows are padded to whole 32-bit words: at 24 bits (120 + 31) / 32 * 4 = 16 bytes, and at 1
    // bit (5 + 31) / 32 * 4 = 4.
    const std::size_t rowSize = (static_cast<std::size_t>(depth) * 5 + 31) / 32 * 4;
    // Pixel rows end the saved file, so this is the length of the headers plus any palette or
    // masks, and adding k row sizes gives the end of the k-th row.
    const std::size_t rows = whole.size() - 7 * rowSize;
    test::TempDir dir;
    const std::string path = dir.File("card.bmp");

    test::WriteFile(path, whole);
    BmpImage image;
    LoadReport report;
    ASSERT_TRUE(image.LoadFile(path.c_str(), report));
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(DescribeLoad(report), "complete");
    // A full palette has 2, 16 or 256 entries at 1, 4 or 8 bits, and only 16 bits carries the
    // three masks.
    EXPECT_EQ(report.paletteEntries, depth <= 8 ? 1 << depth : 0);
    EXPECT_EQ(report.maskWords, depth == 16 ? 3 : 0);
    EXPECT_TRUE(CheckBmpFile(path.c_str()).Complete());

    // Three whole rows and part of the fourth.
    const Bytes cut(whole.begin(),
                    whole.begin() + static_cast<std::ptrdiff_t>(rows + 3 * rowSize + 1));
    // One byte past the third row does not count as a fourth row: the cut file still loads, but
    // rowsRead stays 3.
    test::WriteFile(path, cut);
    ASSERT_TRUE(image.LoadFile(path.c_str(), report));
    EXPECT_FALSE(report.Complete());
    EXPECT_EQ(report.rowsRead, 3);
    EXPECT_EQ(DescribeLoad(report), "the file ends after 3 of 7 rows");
    EXPECT_EQ(CheckBmpFile(path.c_str()).rowsRead, 3);

    // Cut inside the palette or the masks.
    if (depth <= 16) {
      // Past the 54 bytes of headers, 5 bytes hold one whole 4-byte palette entry or mask and one
      // byte of the next, hence 1 read. At 24 and 32 bits there is neither, so those depths skip
      // this.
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
