// The checker job as a stream gives exactly what loading, painting and
// saving give: the same result and the same bytes for every input.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>

#include "bmpio/ByteStream.h"
#include "checker/CheckerPattern.h"
#include "checker/CheckerStream.h"
#include "image/CheckedMath.h"
#include "tests/ChildProcess.h"
#include "tests/RefusedInputs.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ByteWriter;

using test::kSuiteDir;

TEST(CheckerStreamTest, OnePositionsSetsAreTheWholeSidesSets) {
  for (std::int32_t size = 1; size <= 260; ++size) {
    std::vector<std::uint8_t> sets(static_cast<std::size_t>(size));
    CheckerSquareSets(size, sets.data());
    for (std::int32_t i = 0; i < size; ++i) {
      ASSERT_EQ(CheckerSquareSetAt(i, size), sets[i]) << "position " << i << " of " << size;
    }
    // The painted runs of each row set are exactly its columns.
    for (std::uint8_t rowSet = 0; rowSet <= 3; ++rowSet) {
      std::vector<std::uint8_t> painted(static_cast<std::size_t>(size), 0);
      std::int32_t previousEnd = 0;
      ForEachPaintedRun(rowSet, size, [&](std::int32_t first, std::int32_t end) {
        ASSERT_LE(previousEnd, first);
        ASSERT_LT(first, end);
        for (std::int32_t x = first; x < end; ++x) painted[x] = 1;
        previousEnd = end;
      });
      for (std::int32_t x = 0; x < size; ++x) {
        ASSERT_EQ(painted[x] != 0, (sets[x] & rowSet) != 0)
            << "column " << x << " of " << size << ", row set " << int{rowSet};
      }
    }
  }
}

// What BMPChecker did before it streamed: load, paint, save.
bool LoadPaintSave(const Bytes& input, std::vector<std::uint8_t>& output) {
  BmpImage image;
  if (!image.LoadFromMemory(input.data(), input.size())) return false;
  PaintCheckerPattern(image);
  return image.SaveToMemory(output);
}

::testing::AssertionResult StreamsAlike(const Bytes& input,
                                        std::size_t bandBytes = kStreamBandBytes) {
  std::vector<std::uint8_t> expected;
  std::vector<std::uint8_t> streamed;
  const bool loaded = LoadPaintSave(input, expected);
  const bool accepted = StreamCheckerMemory(input.data(), input.size(), streamed, bandBytes);
  if (loaded != accepted) {
    return ::testing::AssertionFailure() << "load " << loaded << ", stream " << accepted;
  }
  if (loaded && streamed != expected) {
    std::size_t at = 0;
    while (at < streamed.size() && at < expected.size() && streamed[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "bytes differ from offset " << at << " (sizes "
                                         << streamed.size() << " and " << expected.size() << ")";
  }
  return ::testing::AssertionSuccess();
}

// A file as other programs write them: random indices, words or bytes in
// every row, pad bytes and the bits past the last pixel included, and a
// random palette with repeated colours.
Bytes RawFile(std::int32_t depth, std::int32_t width, std::int32_t height, std::uint32_t seed,
              std::int32_t paletteEntries = -1) {
  std::mt19937 random(seed);
  const auto byte = [&random] { return static_cast<std::uint8_t>(random() & 0xFF); };
  const std::int32_t entries = depth <= 8 ? (paletteEntries >= 0 ? paletteEntries : 1 << depth) : 0;
  const std::uint32_t masksBytes = depth == 16 ? 12 : 0;
  test::HeaderFields fields;
  fields.width = width;
  fields.height = height;
  fields.bitCount = static_cast<std::uint16_t>(depth);
  fields.compression = depth == 16 ? 3 : 0;
  fields.offBits = 54 + 4 * static_cast<std::uint32_t>(entries) + masksBytes;
  fields.xPelsPerMeter = static_cast<std::int32_t>(seed % 3 == 0 ? 0 : 2835 + seed);
  ByteWriter out = test::Headers(fields);
  std::vector<Pixel> palette;
  for (std::int32_t i = 0; i < entries; ++i) {
    Pixel colour{byte(), byte(), byte(), byte()};
    if (i > 2 && i % 5 == 0) colour = palette[static_cast<std::size_t>(i) / 2];
    if (i == 1) colour = Pixel{0, 0, 255, 7};  // a painted colour that is there
    palette.push_back(colour);
    out.Entry(colour);
  }
  if (depth == 16) {
    const std::uint32_t masks[][3] = {
        {0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}, {0x000F, 0x00F0, 0xFF00}};
    for (const std::uint32_t mask : masks[seed % 3]) out.U32(mask);
  }
  const std::size_t rowSize = (static_cast<std::size_t>(depth) * width + 31) / 32 * 4;
  for (std::size_t i = 0; i < rowSize * static_cast<std::size_t>(height); ++i) out.U8(byte());
  return out.Get();
}

TEST(CheckerStreamTest, EveryDepthShapeAndPaletteStreamsAlike) {
  const std::int32_t widths[] = {1, 2, 3, 7, 9, 20, 21, 22, 39, 40, 41, 61, 62, 83, 101};
  const std::int32_t heights[] = {1, 2, 21, 22, 40, 41, 62};
  std::uint32_t seed = 1;
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    for (const std::int32_t width : widths) {
      for (const std::int32_t height : heights) {
        SCOPED_TRACE(std::to_string(depth) + " bits, " + std::to_string(width) + " x " +
                     std::to_string(height));
        ASSERT_TRUE(StreamsAlike(RawFile(depth, width, height, ++seed)));
      }
    }
    // Short palettes leave white entries and standard ones behind.
    if (depth <= 8) {
      for (const std::int32_t entries : {0, 1, 2, 3}) {
        ASSERT_TRUE(StreamsAlike(RawFile(depth, 45, 43, ++seed, entries)));
      }
    }
    // Many bands, and rows wider than a band.
    ASSERT_TRUE(StreamsAlike(RawFile(depth, 333, 217, ++seed)));
    ASSERT_TRUE(StreamsAlike(RawFile(depth, 150000, 2, ++seed)));
    // Rows that the stream and loading both take in pieces, whole and cut
    // short in the middle of a piece.
    const Bytes wide = RawFile(depth, (std::int32_t{4} << 20) * 8 / depth + 700, 2, ++seed);
    ASSERT_TRUE(StreamsAlike(wide));
    ASSERT_TRUE(StreamsAlike(Bytes(wide.begin(), wide.end() - 3000000)));
  }
}

// A source that cannot tell how much is left, as a pipe.
class PipeLikeSource final : public ByteSource {
 public:
  explicit PipeLikeSource(const Bytes& bytes) : inner(bytes.data(), bytes.size()) {}
  std::size_t Read(void* buffer, std::size_t size) override {
    const std::size_t arrived = inner.Read(buffer, size);
    atEnd = inner.AtEnd();
    return arrived;
  }

 private:
  MemorySource inner;
};

// Small bands: many bands of whole rows, and rows wider than the band in
// pieces, whole and cut short inside and at the edges of every piece.
TEST(CheckerStreamTest, RowsInPiecesStreamAlike) {
  const std::int32_t widths[] = {319, 320, 321, 641, 1000, 1301};
  std::uint32_t seed = 500;
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    for (const std::int32_t width : widths) {
      const Bytes whole = RawFile(depth, width, 3, ++seed);
      const std::size_t rowSize = static_cast<std::size_t>(PaddedRowSize(depth, width));
      const std::size_t rowsStart = whole.size() - 3 * rowSize;
      // Lengths at and around the start of every piece, and a spread.
      std::vector<std::size_t> lengths = {0, rowsStart - 1, whole.size()};
      for (std::size_t row = 0; row < 3; ++row) {
        for (std::int32_t x = 0; x < width; x += 320) {
          const std::size_t at =
              rowsStart + row * rowSize + static_cast<std::size_t>(std::int64_t{x} * depth / 8);
          for (const std::size_t near : {at - 1, at, at + 1, at + 2}) lengths.push_back(near);
        }
      }
      for (std::size_t length = rowsStart; length < whole.size(); length += 101) {
        lengths.push_back(length);
      }
      for (const std::size_t bandBytes : {std::size_t{1}, rowSize / 2, 2 * rowSize + 1}) {
        for (const std::size_t length : lengths) {
          SCOPED_TRACE(std::to_string(depth) + " bits, " + std::to_string(width) + " wide, band " +
                       std::to_string(bandBytes) + ", cut at " + std::to_string(length));
          const Bytes input(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
          ASSERT_TRUE(StreamsAlike(input, bandBytes));
          // A source that cannot tell its length gives the same where no
          // piece of a row that stops short would be dropped.
          if (length == whole.size() || depth == 16) {
            std::vector<std::uint8_t> expected;
            std::vector<std::uint8_t> streamed;
            const bool accepted = StreamCheckerMemory(input.data(), input.size(), expected);
            PipeLikeSource pipe(input);
            const bool piped = StreamCheckerPattern(
                pipe,
                [&streamed](std::size_t fileSize) {
                  streamed.reserve(fileSize);
                  return std::unique_ptr<ByteSink>(new MemorySink(streamed));
                },
                nullptr, bandBytes);
            ASSERT_EQ(piped, accepted);
            ASSERT_TRUE(streamed == expected);
          }
        }
      }
    }
  }
}

#if !defined(_WIN32) && !defined(QUARVEL_SANITIZED)
// The stream's memory does not grow with the row: the widest rows the
// reader accepts, each only a header long, go through in under 16 MiB.
TEST(CheckerStreamTest, WidestRowsStreamInLittleMemory) {
  if (!test::LimitIsEnforced(rlim_t{256} << 20)) GTEST_SKIP() << "address-space limit not enforced";
  test::TempDir dir;
  for (const std::int32_t depth : {1, 16, 24, 32}) {
    std::int32_t width = static_cast<std::int32_t>(
        std::min<std::int64_t>(kMaxPixelCount, std::numeric_limits<std::int32_t>::max() / depth));
    ASSERT_TRUE(RowBitsFit(depth, width));
    SCOPED_TRACE(std::to_string(depth) + " bits, " + std::to_string(width) + " wide");
    test::HeaderFields fields;
    fields.width = width;
    fields.height = 1;
    fields.bitCount = static_cast<std::uint16_t>(depth);
    fields.offBits = depth == 1 ? 62 : 54;
    const std::string path = dir.File("wide.bmp");
    test::WriteFile(path, test::Headers(fields).Get());
    EXPECT_TRUE(test::InChild(
        [&] {
          return test::LimitAddressSpaceToCurrentPlus(rlim_t{16} << 20) &&
                 StreamCheckerFile(path.c_str(), "/dev/null");
        },
        120));
  }
}
#endif

TEST(CheckerStreamTest, MemoryPaintedIntoItsOwnVector) {
  // A short palette makes the output's head longer than the input's, so
  // writing over the input would overtake the reading once a file is more
  // than a band.
  for (const Bytes& input : {RawFile(8, 45, 43, 11, 2), RawFile(8, 3000, 1500, 12, 2)}) {
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(StreamCheckerMemory(input.data(), input.size(), expected));
    std::vector<std::uint8_t> both(input.begin(), input.end());
    ASSERT_TRUE(StreamCheckerMemory(both.data(), both.size(), both));
    EXPECT_TRUE(both == expected);
  }
}

TEST(CheckerStreamTest, FilesCutAtEveryOffsetStreamAlike) {
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    const Bytes whole = RawFile(depth, 23, 5, 99 + static_cast<std::uint32_t>(depth));
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE(std::to_string(depth) + " bits cut at " + std::to_string(length));
      ASSERT_TRUE(
          StreamsAlike(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))));
    }
    // Cut inside a later band of a taller file.
    const Bytes tall = RawFile(depth, 64, 300, 7);
    for (const std::size_t keep : {tall.size() / 2, tall.size() - 3, tall.size() * 3 / 4 + 1}) {
      ASSERT_TRUE(
          StreamsAlike(Bytes(tall.begin(), tall.begin() + static_cast<std::ptrdiff_t>(keep))));
    }
  }
}

TEST(CheckerStreamTest, RefusedInputsAndTheCorpusStreamAlike) {
  for (const test::RefusedCase& refused : test::RefusedCases()) {
    SCOPED_TRACE(refused.name);
    ASSERT_TRUE(StreamsAlike(refused.bytes));
  }
  // A gap before the rows, and an offset pointing back into the headers.
  for (const std::uint32_t offBits : {54u + 8u + 100u, 20u}) {
    test::HeaderFields fields;
    fields.width = 13;
    fields.height = 9;
    fields.bitCount = 1;
    fields.offBits = offBits;
    ByteWriter out = test::Headers(fields);
    out.Entry(Pixel{1, 2, 3, 0}).Entry(Pixel{200, 100, 50, 0}).Repeat(0x5A, 400);
    ASSERT_TRUE(StreamsAlike(out.Get()));
  }
  std::error_code error;
  for (fs::recursive_directory_iterator it(kSuiteDir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".bmp") {
      SCOPED_TRACE(it->path().string());
      ASSERT_TRUE(StreamsAlike(test::ReadFile(it->path().string())));
    }
  }
}

}  // namespace
}  // namespace quarvel
