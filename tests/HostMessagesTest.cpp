// What the programs tell their users: for every input the reader refuses,
// bmpchecker and bmptool name the cause; a painted input that was cut short
// is reported; both programs share one command-line convention.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>

#include "tests/ChildProcess.h"
#include "tests/RefusedInputs.h"
#include "tests/TestSupport.h"

#if !defined(_WIN32) && defined(QUARVEL_BMPCHECKER_PATH) && defined(QUARVEL_BMPTOOL_PATH)

namespace quarvel {
namespace {

using test::Bytes;
using test::Launch;
using test::RunProgram;
using test::TempDir;

// Holds one program run: its exit status and the full text it wrote to standard output and to
// standard error.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Every call sends both streams to the same two paths in dir, so the text is read back into the
// Outcome right after the run and before any other run can reuse those files.
Outcome RunCapturing(const TempDir& dir, const std::vector<std::string>& arguments) {
  Launch launch;
  launch.output = dir.File("stdout.txt");
  launch.errors = dir.File("stderr.txt");
  Outcome outcome;
  outcome.status = RunProgram(arguments, launch);
  const Bytes out = test::ReadFile(launch.output);
  const Bytes err = test::ReadFile(launch.errors);
  outcome.out.assign(out.begin(), out.end());
  outcome.err.assign(err.begin(), err.end());
  return outcome;
}

// Each refused input gets its own file, alongside a missing path and a directory, and each is run
// through both bmpchecker and bmptool info.
TEST(HostMessagesTest, EveryRefusedInputIsNamedWithItsCause) {
  TempDir dir;
  const std::string input = dir.File("in.bmp");
  const std::string output = dir.File("out.bmp");
  struct Input {
    std::string path;
    std::string cause;
    bool headersShown;  // whether bmptool info has fields to show
  };
  std::vector<Input> inputs;
  for (const test::RefusedCase& refused : test::RefusedCases()) {
    // The name uses the count of inputs so far, giving refused-0, refused-1 and so on, one file
    // per case.
    const std::string path = dir.File(std::string("refused-") + std::to_string(inputs.size()));
    test::WriteFile(path, refused.bytes);
    // Only inputs refused as not a BMP file or as having a header cut short count as having no
    // fields to show; every other refused input gets its fields shown by bmptool info.
    inputs.push_back(
        {path, refused.cause,
         refused.status != LoadStatus::kNotBmp && refused.status != LoadStatus::kHeaderCutShort});
  }
  // Neither the missing path nor the directory has headers, and each one's cause is the text the
  // program reports for it.
  inputs.push_back({dir.File("absent.bmp"), "No such file or directory", false});
  inputs.push_back({dir.Path().string(), "is a directory", false});
  for (const Input& entry : inputs) {
    const std::string& path = entry.path;
    const std::string& cause = entry.cause;
    SCOPED_TRACE(cause);
    // bmpchecker must exit with 1, write exactly one error line and nothing on standard output,
    // and create no output file.
    const Outcome checker = RunCapturing(dir, {QUARVEL_BMPCHECKER_PATH, path, output});
    EXPECT_EQ(checker.status, 1);
    EXPECT_EQ(checker.err, "bmpchecker: could not read " + path + ": " + cause + "\n");
    EXPECT_EQ(checker.out, "");
    EXPECT_FALSE(test::FileExists(output));

    // bmptool info names what is not a BMP file at all on standard error;
    // for a BMP file it shows the fields and says why it does not load.
    const Outcome info = RunCapturing(dir, {QUARVEL_BMPTOOL_PATH, "info", path});
    EXPECT_EQ(info.status, entry.headersShown ? 0 : 1);
    // What every-variant reading takes is named as such, with what it needs.
    LoadOptions everyVariant;
    everyVariant.everyVariant = true;
    // The same file is checked in this process with every-variant reading; if that loads it, info
    // must name the variants it needs rather than the plain cause.
    const LoadReport variant = CheckBmpFile(path.c_str(), everyVariant);
    if (entry.headersShown && variant.Loaded()) {
      EXPECT_NE(info.out.find("\nloadable: with every-variant reading (" +
                              DescribeVariants(variant) + ")\n"),
                std::string::npos)
          << info.out;
    } else if (entry.headersShown) {
      EXPECT_NE(info.out.find("\nloadable: no (" + cause + ")\n"), std::string::npos) << info.out;
    } else {
      EXPECT_EQ(info.err, "bmptool info: " + path + ": " + cause + "\n");
    }
  }
}

// At each depth a 9 by 6 image is saved and then cut short. The shortened file is checked in
// default, --quiet and --strict runs and by bmptool info.
TEST(HostMessagesTest, InputsCutShortArePaintedWithAWarning) {
  TempDir dir;
  const std::string input = dir.File("in.bmp");
  const std::string output = dir.File("out.bmp");
  for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    BmpImage card;
    card.SetColorDepth(depth);
    card.SetDimensions(9, 6);
    test::FillDistinct(card);
    Bytes bytes = test::SaveBytes(card);
    // Row bytes are the row's bits rounded up to a multiple of 32, in bytes: at 4 bits, (36 + 31)
    // / 32 * 4 = 8; at 24 bits, (216 + 31) / 32 * 4 = 28.
    const std::size_t rowSize = (static_cast<std::size_t>(depth) * 9 + 31) / 32 * 4;
    // Six rows less four rows and one byte leaves one complete row and a second row short by one
    // byte, hence "ends after 1 of 6 rows".
    bytes.resize(bytes.size() - 4 * rowSize - 1);  // one whole row and part of another
    test::WriteFile(input, bytes);
    const Outcome painted = RunCapturing(dir, {QUARVEL_BMPCHECKER_PATH, input, output});
    EXPECT_EQ(painted.status, 0);
    EXPECT_EQ(painted.out, "painted " + input + " into " + output + "\n");
    // At 16 bits the missing pixels repeat the last complete word, so the warning text differs
    // from every other depth.
    const std::string rest = depth == 16
                                 ? "the missing pixels repeat its last complete word (white "
                                   "without one)"
                                 : "the missing rows are white";
    EXPECT_EQ(painted.err,
              "bmpchecker: warning: " + input + " ends after 1 of 6 rows; " + rest + "\n");
    const Outcome quiet = RunCapturing(dir, {QUARVEL_BMPCHECKER_PATH, "--quiet", input, output});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // --strict refuses the file and writes nothing; whole files still pass.
    const std::string strictOutput = dir.File("strict.bmp");
    const Outcome strict =
        RunCapturing(dir, {QUARVEL_BMPCHECKER_PATH, "--strict", input, strictOutput});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "bmpchecker: could not read " + input +
                              ": the file ends after 1 of 6 rows (refused with --strict)\n");
    EXPECT_FALSE(test::FileExists(strictOutput));
    // The same path then receives the whole image, showing that --strict accepts a complete file.
    // It is removed so that the next depth's check that no file was written starts clean.
    test::WriteFile(strictOutput, test::SaveBytes(card));
    EXPECT_EQ(RunCapturing(dir, {QUARVEL_BMPCHECKER_PATH, "--strict", strictOutput, output}).status,
              0);
    std::filesystem::remove(strictOutput);
    const Outcome info = RunCapturing(dir, {QUARVEL_BMPTOOL_PATH, "info", input});
    EXPECT_NE(info.out.find("\nloadable: yes (the file ends after 1 of 6 rows)\n"),
              std::string::npos)
        << info.out;
  }
}

TEST(HostMessagesTest, BothProgramsShareOneCommandLineConvention) {
  TempDir dir;
  const std::string card = dir.File("card.bmp");
  ASSERT_EQ(RunCapturing(dir, {QUARVEL_BMPTOOL_PATH, "testcard", "--size=8x8", "--", card}).status,
            0);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errorStart;  // what standard error starts with
  };
  const std::string painted = dir.File("-painted.bmp");
  // Usage errors exit with 2, a module that cannot be loaded exits with 1, and runs, help and
  // version exit with 0.
  const std::vector<Case> cases = {
      {{QUARVEL_BMPCHECKER_PATH, "--", card, painted}, 0, ""},
      {{QUARVEL_BMPCHECKER_PATH, "--quiet", "--module=" QUARVEL_MODULE_PATH, card, painted}, 0, ""},
      {{QUARVEL_BMPCHECKER_PATH, card}, 2, "bmpchecker: missing OUTPUT"},
      {{QUARVEL_BMPCHECKER_PATH, "--colour", card, painted}, 2, "bmpchecker: unknown option"},
      {{QUARVEL_BMPCHECKER_PATH, "--quiet=yes", card, painted}, 2, "bmpchecker: --quiet takes"},
      {{QUARVEL_BMPCHECKER_PATH, "-h"}, 0, ""},
      {{QUARVEL_BMPCHECKER_PATH, "--version"}, 0, ""},
      {{QUARVEL_BMPCHECKER_PATH, "--module", dir.File("none.so"), card, painted},
       1,
       "bmpchecker: "},
      {{QUARVEL_BMPTOOL_PATH, "depth", card, painted, "--bits=8"}, 0, ""},
      {{QUARVEL_BMPTOOL_PATH, "depth", card, painted}, 2, "bmptool depth: missing --bits"},
      {{QUARVEL_BMPTOOL_PATH, "dpi", "-h"}, 0, ""},
      {{QUARVEL_BMPTOOL_PATH, "--version"}, 0, ""},
      {{QUARVEL_BMPTOOL_PATH}, 2, "bmptool: no command given"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    const Outcome outcome = RunCapturing(dir, c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Only a prefix is compared, and an empty errorStart matches any text. For that reason a
    // successful run is also required to leave standard error empty.
    EXPECT_EQ(outcome.err.compare(0, c.errorStart.size(), c.errorStart), 0) << outcome.err;
    if (c.status == 0) {
      EXPECT_EQ(outcome.err, "");
    }
  }
}

}  // namespace
}  // namespace quarvel

#endif
