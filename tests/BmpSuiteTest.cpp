// The public bmpsuite corpus: every file read or refused as the checked-in
// verdict table says, and BMPChecker run on each. The pixels of the files
// read are compared with an independent decoder by interop/bmpsuite.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

#include "checker/CheckerPattern.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// One row of the verdict table: whether the file should load, the expected shape (compared only
// for files that load), and the text DescribeLoad must give for the load, whether it succeeds or
// not.
struct Verdict {
  bool read = false;
  std::string loaded;  // WIDTHxHEIGHTxDEPTH
  std::string cause;   // what the load reports
};

#if defined(QUARVEL_BMPSUITE_DIR) && defined(QUARVEL_TEST_SOURCE_DIR)
const char* const kSuiteDir = QUARVEL_BMPSUITE_DIR;
const char* const kVerdictTable = QUARVEL_TEST_SOURCE_DIR "/bmpsuite-verdicts.tsv";
#else
const char* const kSuiteDir = "";
const char* const kVerdictTable = "";
#endif

// Tab-separated rows are keyed by their first field; blank lines and lines starting with '#' are
// skipped. Only fields 0, 1, 2 and 5 are used. A row with fewer than six fields fails the test but
// is skipped so the remaining rows still load. A repeated name overwrites the earlier row. A table
// that cannot be opened gives an empty map.
std::map<std::string, Verdict> ReadVerdicts() {
  std::map<std::string, Verdict> verdicts;
  std::ifstream table(kVerdictTable);
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    // A trailing tab adds no empty field here, so a row whose last field is empty counts one field
    // short.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 6) {
      ADD_FAILURE() << "malformed verdict line: " << line;
      continue;
    }
    EXPECT_TRUE(fields[1] == "read" || fields[1] == "refused") << line;
    verdicts[fields[0]] = Verdict{fields[1] == "read", fields[2], fields[5]};
  }
  return verdicts;
}

// Paths relative to the corpus, for every BMP file in it.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // The error_code overloads stop the walk at the first filesystem error instead of throwing. The
  // files found before it are kept, and a missing directory gives an empty list.
  for (fs::recursive_directory_iterator it(kSuiteDir, error), end; !error && it != end;
       it.increment(error)) {
    // The extension match is case-sensitive, so files ending in ".BMP" are never listed.
    if (it->is_regular_file() && it->path().extension() == ".bmp") {
      // Generic, relative paths use '/' on every platform, so they can match the table's keys.
      files.push_back(it->path().lexically_relative(kSuiteDir).generic_string());
    }
  }
  return files;
}

class BmpSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::FileExists(std::string(kSuiteDir) + "/MANIFEST.tsv")) {
      GTEST_SKIP() << "no bmpsuite corpus at " << kSuiteDir;
    }
    verdicts = ReadVerdicts();
    // A fatal assertion in SetUp keeps the test body from running.
    ASSERT_FALSE(verdicts.empty()) << "cannot read " << kVerdictTable;
    files = CorpusFiles();
  }

  std::string PathOf(const std::string& file) const { return std::string(kSuiteDir) + "/" + file; }

  std::map<std::string, Verdict> verdicts;
  std::vector<std::string> files;
};

TEST_F(BmpSuiteTest, EveryFileHasAVerdictAndEveryVerdictAFile) {
  ASSERT_FALSE(files.empty());
  // count is 0 or 1 on a map, so this finds corpus files without a row. The loop below finds rows
  // without a file.
  for (const std::string& file : files) EXPECT_EQ(verdicts.count(file), 1u) << file;
  for (const auto& entry : verdicts) {
    EXPECT_TRUE(test::FileExists(PathOf(entry.first))) << entry.first;
  }
}

TEST_F(BmpSuiteTest, ReaderFollowsTheVerdicts) {
  for (const std::string& file : files) {
    const auto found = verdicts.find(file);
    // Files without a verdict are already reported by the test above.
    if (found == verdicts.end()) continue;
    SCOPED_TRACE(file);
    BmpImage image;
    LoadReport report;
    const bool read = image.LoadFile(PathOf(file).c_str(), report);
    EXPECT_EQ(read, found->second.read);
    EXPECT_EQ(DescribeLoad(report), found->second.cause);
    // The check without loading gives the same report.
    EXPECT_EQ(DescribeLoad(CheckBmpFile(PathOf(file).c_str())), found->second.cause);
    if (read) {
      EXPECT_EQ(std::to_string(image.Width()) + "x" + std::to_string(image.Height()) + "x" +
                    std::to_string(image.ColorDepth()),
                found->second.loaded);
    }
  }
}

// BMPChecker on every file: 1 and no output for the refused ones; for the
// others 999 and exactly the bytes of the loaded image painted and saved.
TEST_F(BmpSuiteTest, CheckerRunsOnEveryFile) {
  const test::CheckerModule module;
  // A non-empty skip means the module is unavailable. A non-empty error means it should have
  // loaded and did not.
  if (!module.skip.empty()) GTEST_SKIP() << module.skip;
  ASSERT_TRUE(module.error.empty()) << module.error;
  const test::CheckerFunction checker = module.entry;
  test::TempDir dir;
  const std::string output = dir.File("out.bmp");
  const std::string expected = dir.File("expected.bmp");
  for (const std::string& file : files) {
    const auto found = verdicts.find(file);
    if (found == verdicts.end()) continue;
    SCOPED_TRACE(file);
    const std::string input = PathOf(file);
    // Corpus paths are ASCII.
    const std::u16string wideInput(input.begin(), input.end());
    const std::u16string wideOutput(output.begin(), output.end());
    // Removing the previous file's output keeps it from satisfying the checks for a refused file.
    fs::remove(output);
    const std::int32_t result = checker(wideInput.c_str(), wideOutput.c_str());
    if (!found->second.read) {
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(test::FileExists(output));
      continue;
    }
    EXPECT_EQ(result, 999);
    BmpImage image;
    // The expected bytes are rebuilt in this process with the same load, paint and save steps.
    ASSERT_TRUE(image.LoadFile(input.c_str()));
    PaintCheckerPattern(image);
    ASSERT_TRUE(image.SaveFile(expected.c_str()));
    EXPECT_EQ(test::ReadFile(output), test::ReadFile(expected));
  }
}

}  // namespace
}  // namespace quarvel
