// The forms of loading and saving agree: a path as text, as a path object or
// a string, and memory give the same result, report, image and bytes for
// every input, cut short and malformed ones included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "tests/TestSupport.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::kSuiteDir;

// What a failed load may leave as it was shows against this.
BmpImage Prepared() {
  // Both loads in a comparison start from this image. If one form left an image as it was on
  // failure while the other cleared it, SameImage would show it, which is why the pixels and
  // resolution are not the defaults.
  BmpImage image;
  image.SetDimensions(3, 2);
  test::FillDistinct(image);
  image.xPelsPerMeter = 11;
  image.yPelsPerMeter = 22;
  return image;
}

::testing::AssertionResult SameImage(const BmpImage& a, const BmpImage& b) {
  // The checks stop at the first difference and name it: depth and resolution first, then the
  // palette, then the pixels.
  if (a.ColorDepth() != b.ColorDepth()) return ::testing::AssertionFailure() << "depth";
  if (a.xPelsPerMeter != b.xPelsPerMeter || a.yPelsPerMeter != b.yPelsPerMeter) {
    return ::testing::AssertionFailure() << "resolution";
  }
  const auto palette = test::SamePalette(a, b);
  // A palette difference is returned with its own message.
  if (!palette) return palette;
  return test::SamePixels(a, b);
}

::testing::AssertionResult SameReport(const LoadReport& a, const LoadReport& b) {
  // Every counted field of the two reports must match, not just the status, and a failure prints
  // both descriptions.
  if (a.status != b.status || a.systemError != b.systemError || a.bytesRead != b.bytesRead ||
      a.signature != b.signature || a.infoHeaderSize != b.infoHeaderSize ||
      a.compression != b.compression || a.bitCount != b.bitCount || a.width != b.width ||
      a.height != b.height || a.rowsRead != b.rowsRead || a.paletteEntries != b.paletteEntries ||
      a.paletteEntriesRead != b.paletteEntriesRead || a.maskWords != b.maskWords ||
      a.maskWordsRead != b.maskWordsRead) {
    return ::testing::AssertionFailure()
           << "reports differ: '" << DescribeLoad(a) << "' and '" << DescribeLoad(b) << "'";
  }
  return ::testing::AssertionSuccess();
}

struct Input {
  std::string name;
  Bytes bytes;
};

// Test cards at every depth, whole and cut at every offset, and the
// conformance corpus when it is there.
std::vector<Input> Inputs() {
  // Six depths are used, and each saved card of N bytes yields N + 1 inputs, from the empty one to
  // the whole file. That puts a cut inside the headers, the palette or masks, and the rows alike.
  std::vector<Input> inputs;
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    BmpImage card;
    card.SetColorDepth(depth);
    card.SetDimensions(5, 7);
    test::FillDistinct(card);
    test::FillOddPalette(card);
    const Bytes whole = test::SaveBytes(card);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      inputs.push_back({std::to_string(depth) + " bits cut at " + std::to_string(length),
                        Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))});
    }
  }
  // The error_code form of the iterator lets a missing corpus folder end the loop without
  // throwing, and any later error also stops the walk.
  std::error_code error;
  for (fs::recursive_directory_iterator it(kSuiteDir, error), end; !error && it != end;
       it.increment(error)) {
    // Only regular files ending in .bmp are taken, and each is named by its path for the trace.
    if (it->is_regular_file() && it->path().extension() == ".bmp") {
      inputs.push_back({it->path().string(), test::ReadFile(it->path().string())});
    }
  }
  return inputs;
}

TEST(MemoryFormsTest, FileAndMemoryLoadAndSaveAlike) {
  test::TempDir dir;
  const std::string path = dir.File("input.bmp");
  // Every input overwrites the one file, so the file load always reads the bytes just handed to
  // memory.
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    test::WriteFile(path, input.bytes);
    BmpImage fromFile = Prepared();
    BmpImage fromMemory = Prepared();
    LoadReport fileReport;
    LoadReport memoryReport;
    const bool fileLoaded = fromFile.LoadFile(path.c_str(), fileReport);
    // The two forms must agree on success. ASSERT stops at the first input that disagrees, since
    // every comparison after it would fail as well.
    ASSERT_EQ(fromMemory.LoadFromMemory(input.bytes.data(), input.bytes.size(), memoryReport),
              fileLoaded);
    ASSERT_TRUE(SameReport(fileReport, memoryReport));
    ASSERT_TRUE(SameImage(fromFile, fromMemory));
    std::vector<std::uint8_t> saved;
    // Whatever each load left, loaded or not, is saved: the memory save of one image must equal
    // the helper's save of the other.
    ASSERT_TRUE(fromMemory.SaveToMemory(saved));
    ASSERT_TRUE(saved == test::SaveBytes(fromFile));
  }
}

// A stream the caller opened gets the file's bytes at its position.
TEST(MemoryFormsTest, StreamsTheCallerOpenedTakeTheFilesBytes) {
  test::TempDir dir;
  BmpImage card;
  card.SetColorDepth(4);
  card.SetDimensions(7, 5);
  test::FillDistinct(card);
  const std::string streamed = dir.File("streamed.bmp");
  // The stream gets one byte before the save, so SaveToStream must write at the stream's current
  // position.
  std::FILE* stream = std::fopen(streamed.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fputc('x', stream), 'x');
  ASSERT_TRUE(card.SaveToStream(stream));
  ASSERT_EQ(std::fclose(stream), 0);
  Bytes expected{'x'};
  const Bytes saved = test::SaveBytes(card);
  expected.insert(expected.end(), saved.begin(), saved.end());
  // The file holds that leading byte followed by exactly the bytes a save gives.
  EXPECT_TRUE(test::ReadFile(streamed) == expected);
  BmpImage image;
  // A null stream is refused.
  EXPECT_FALSE(image.SaveToStream(nullptr));
#ifndef _WIN32
  // A full device refuses the bytes: the flush says so.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    EXPECT_FALSE(image.SaveToStream(full));
    std::fclose(full);
  }
#endif
}

TEST(MemoryFormsTest, PathObjectsAndStringsAreThePathsTheyName) {
  test::TempDir dir;
  BmpImage card;
  card.SetColorDepth(8);
  card.SetDimensions(6, 4);
  test::FillDistinct(card);
  const Bytes expected = test::SaveBytes(card);
  // A name beyond ASCII, as the path object spells it on this system.
  const fs::path path = dir.Path() / fs::u8path(u8"k\u00e4stchen-\u03c0.bmp");
  // A path object saves to the place it names, with the same bytes as any other save.
  ASSERT_TRUE(card.SaveFile(path));
  EXPECT_TRUE(test::ReadFile(path.string()) == expected);
  const std::string text = path.string();
  // Form 0 is the path object with a report, form 1 the string, and form 2 its characters. Each
  // must give the image that the same bytes load to from memory.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    BmpImage loaded;
    LoadReport report;
    const bool ok = form == 0   ? loaded.LoadFile(path, report)
                    : form == 1 ? loaded.LoadFile(text)
                                : loaded.LoadFile(text.c_str());
    ASSERT_TRUE(ok);
    // The reference is built inside a lambda, loaded from memory afresh for each form.
    EXPECT_TRUE(SameImage(loaded, [&] {
      BmpImage reference;
      reference.LoadFromMemory(expected.data(), expected.size());
      return reference;
    }()));
  }
  LoadReport missing;
  BmpImage image;
  // A missing file named by a path object fails at opening, as a text path does.
  EXPECT_FALSE(image.LoadFile(dir.Path() / "absent.bmp", missing));
  EXPECT_EQ(missing.status, LoadStatus::kCannotOpen);
  // Saving into a folder that does not exist is refused.
  EXPECT_FALSE(card.SaveFile(dir.Path() / "missing-folder" / "out.bmp"));
}

TEST(MemoryFormsTest, NoBytesAtAllAreAnEmptyInput) {
  BmpImage image;
  LoadReport report;
  // No data with a nonzero size reads as an empty input: without bytes, the size counts for
  // nothing.
  EXPECT_FALSE(image.LoadFromMemory(nullptr, 100, report));
  EXPECT_EQ(DescribeLoad(report), "not a BMP file (the file is empty)");
}

}  // namespace
}  // namespace quarvel
