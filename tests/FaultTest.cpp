// Hostile inputs and failing outputs: every one must end in a defined result,
// without a crash, a hang, or memory beyond what the image needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>
#include <quarvel/HeaderQueries.h>
#include <quarvel/LoadStatus.h>
#include <quarvel/StandardPalettes.h>

#include "checker/CheckerPattern.h"
#include "tests/ChildProcess.h"
#include "tests/TestSupport.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

extern char** environ;
#endif

namespace quarvel {
namespace {

using test::Bytes;
#if !defined(_WIN32)
using test::InChild;
using test::Launch;
using test::RunProgram;
#if !defined(QUARVEL_SANITIZED)
using test::LimitAddressSpaceToCurrentPlus;
using test::LimitIsEnforced;
#endif
#endif
using test::TempDir;

constexpr std::int32_t kDepths[] = {1, 4, 8, 16, 24, 32};

// A small image whose every pixel and palette entry can be told apart from
// the white and the standard colours a damaged file falls back to.
BmpImage MakeImage(std::int32_t depth, std::int32_t width, std::int32_t height) {
  BmpImage image;
  image.SetColorDepth(depth);
  image.SetDimensions(width, height);
  for (std::int32_t i = 0; i < image.PaletteSize() && image.HasPalette(); ++i) {
    image.SetPaletteEntry(
        i, Pixel{static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(200 - i % 100),
                 static_cast<std::uint8_t>(i * 3 + 2), 0});
  }
  for (std::int32_t x = 0; x < width; ++x) {
    for (std::int32_t y = 0; y < height; ++y) {
      // Palette colours at the indexed depths, so a load gives them back.
      const Pixel colour = image.HasPalette()
                               ? image.PaletteEntry((x + 3 * y) % image.PaletteSize())
                               : test::Distinct(x, y);
      image.WritePixel(x, y, colour);
    }
  }
  return image;
}

// What a reader that got only `prefix` bytes of `whole`'s file must hold:
// rows and palette entries the prefix holds completely come from the file;
// entries it lacks keep the standard colour; rows it lacks stay white, except
// at 16 bits, where pixels after the end repeat the last complete word.
::testing::AssertionResult MatchesPrefix(const BmpImage& loaded, const BmpImage& whole,
                                         std::size_t prefix) {
  const std::int32_t depth = whole.ColorDepth();
  if (loaded.ColorDepth() != depth || loaded.Width() != whole.Width() ||
      loaded.Height() != whole.Height()) {
    return ::testing::AssertionFailure() << "wrong depth or size";
  }
  const std::size_t paletteBytes = whole.HasPalette()
                                       ? 4 * static_cast<std::size_t>(whole.PaletteSize())
                                   : depth == 16 ? 12
                                                 : 0;
  const Pixel* standard = StandardPalette(depth);
  for (std::int32_t i = 0; whole.HasPalette() && i < whole.PaletteSize(); ++i) {
    const bool present = 54 + 4 * static_cast<std::size_t>(i + 1) <= prefix;
    const Pixel expected = present ? whole.PaletteEntry(i) : standard[i];
    if (loaded.PaletteEntry(i) != expected) {
      return ::testing::AssertionFailure() << "palette entry " << i;
    }
  }
  const std::size_t rowSize =
      depth == 16 ? (2 * whole.Width() + 3) / 4 * 4 : (depth * whole.Width() + 31) / 32 * 4;
  Pixel last = kWhite;
  for (std::int32_t row = 0; row < whole.Height(); ++row) {
    const std::int32_t y = whole.Height() - 1 - row;
    for (std::int32_t x = 0; x < whole.Width(); ++x) {
      const std::size_t start = 54 + paletteBytes + row * rowSize;
      const std::size_t end = depth == 16 ? start + 2 * (x + 1) : start + rowSize;
      if (end <= prefix) {
        last = whole.ReadPixel(x, y);
      } else if (depth != 16) {
        last = kWhite;
      }
      if (loaded.ReadPixel(x, y) != last) {
        return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is "
                                             << ::testing::PrintToString(loaded.ReadPixel(x, y))
                                             << ", expected " << ::testing::PrintToString(last);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(FaultTest, FileCutAtEveryOffsetLoadsWhatArrived) {
  TempDir dir;
  const std::string path = dir.File("cut.bmp");
  for (const std::int32_t depth : kDepths) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    // Width 5 leaves pad bytes in every row at every depth but 32.
    const BmpImage original = MakeImage(depth, 5, 3);
    const Bytes file = test::SaveBytes(original);
    BmpImage whole;
    ASSERT_TRUE(test::LoadBytes(whole, file));
    for (std::size_t length = 0; length <= file.size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " bytes");
      test::WriteFile(path,
                      Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
      BmpImage image;
      const bool loaded = image.LoadFile(path.c_str());
      if (length < 54) {
        // Not even the headers: the reader's refusal, a white 1 x 1 at 1 bit.
        ASSERT_FALSE(loaded);
        ASSERT_TRUE(test::ImageIs(image, 1, 1, 1, {{0, 0, kWhite}}));
      } else {
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(MatchesPrefix(image, whole, length));
      }
    }
  }
}

#if !defined(_WIN32)

// Headers that ask for more memory than any image may have are refused before
// anything is allocated.
struct HugeHeader {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t depth;
  // Within the pixel bound: refused only because the memory limit below
  // makes the allocation fail, which needs that limit to be in force.
  bool refusedOnlyUnderLimit;
};

const HugeHeader kHugeHeaders[] = {
    {"3000000 x 2000000 at 24 bits", 3000000, 2000000, 24, false},
    {"30000 x 30000 at 24 bits", 30000, 30000, 24, false},
    {"30000 x 30000 at 1 bit", 30000, 30000, 1, false},
    {"one pixel past the bound", 16384, 16385, 8, false},
    {"a row whose size passes 32 bits", 134217728, 1, 32, false},
    {"2^28 pixels, 1 GiB of storage", 16384, 16384, 24, true},
};

TEST(FaultTest, HugeDeclaredSizesAreRefusedWithLittleMemory) {
  TempDir dir;
  for (const HugeHeader& huge : kHugeHeaders) {
    SCOPED_TRACE(huge.name);
#if defined(QUARVEL_SANITIZED)
    if (huge.refusedOnlyUnderLimit) continue;
    const rlim_t limit = 0;
#else
    // The test process is small; the image would need far more than this.
    const rlim_t limit = rlim_t{256} << 20;
    if (huge.refusedOnlyUnderLimit && !LimitIsEnforced(limit)) continue;
#endif
    test::HeaderFields fields;
    fields.width = huge.width;
    fields.height = huge.height;
    fields.bitCount = huge.depth;
    fields.offBits = huge.depth <= 8 ? 54 + (4u << huge.depth) : 54;
    const std::string path = dir.File("huge.bmp");
    test::WriteFile(path, test::Headers(fields).Get());
    EXPECT_TRUE(InChild(
        [&] {
          BmpImage image;
          return !image.LoadFile(path.c_str()) && image.Width() == 1 && image.Height() == 1 &&
                 image.ColorDepth() == 1;
        },
        60, limit));
  }
}

#if !defined(QUARVEL_SANITIZED)
constexpr const char* kFreshProcessVariable = "QUARVEL_FRESH_PROCESS";

// Runs the current test again in a fresh copy of this program and reports
// how it ended; false when this already is that copy, which then runs the
// test's body. A fresh heap matters for out-of-memory cases: memory that
// earlier tests freed would serve a request no matter the address-space cap.
bool RanInFreshProcess() {
  if (std::getenv(kFreshProcessVariable) != nullptr) {
    // Blocks of 64 KiB and more are mapped afresh each time, so that the cap
    // applies to them.
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    return false;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", &self[0], self.size() - 1);
  self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  setenv(kFreshProcessVariable, "1", 1);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_brief=1", nullptr);
    _exit(127);
  }
  unsetenv(kFreshProcessVariable);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh copy failed";
  return true;
}

// A wide, flat image: under 2 MiB of pixels, so a cap can leave room for
// them, while one band of its rows needs a few hundred KiB more.
constexpr std::int32_t kWideWidth = 60000;
constexpr std::int32_t kWideHeight = 8;

// The bound on pixels is a bound on memory: the largest images the reader
// accepts, of any shape, load within 4 bytes per pixel and a few MiB.
TEST(FaultTest, LargestAcceptedImagesLoadWithinTheMemoryBound) {
  if (!LimitIsEnforced(rlim_t{256} << 20)) GTEST_SKIP() << "address-space limit not enforced";
  struct Shape {
    std::int32_t width;
    std::int32_t height;
    std::int32_t depth;
  };
  TempDir dir;
  for (const Shape shape : {Shape{268435456, 1, 1}, Shape{16384, 16384, 24}}) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    test::HeaderFields fields;
    fields.width = shape.width;
    fields.height = shape.height;
    fields.bitCount = static_cast<std::uint16_t>(shape.depth);
    fields.offBits = shape.depth == 1 ? 62 : 54;
    const std::string path = dir.File("largest.bmp");
    test::WriteFile(path, test::Headers(fields).Get());
    EXPECT_TRUE(InChild(
        [&] {
          // 1.15 GiB: 1 GiB of pixels and room to spare.
          if (!LimitAddressSpaceToCurrentPlus(rlim_t{1178} << 20)) return false;
          BmpImage image;
          return image.LoadFile(path.c_str()) && image.Width() == shape.width &&
                 image.ReadPixel(shape.width - 1, shape.height - 1) == kWhite;
        },
        120));
  }
  // Every-variant reading of RLE rows as wide: the rows are decoded in pieces,
  // so no row of indices adds a quarter of the pixels' memory again.
  test::HeaderFields fields;
  fields.width = 268435455;  // the widest 8-bit row: 8 x width within 31 bits
  fields.height = 1;
  fields.bitCount = 8;
  fields.compression = 1;
  fields.offBits = 54 + 4 * 256;
  test::ByteWriter rle = test::Headers(fields);
  rle.Repeat(0, 4 * 256);
  for (int run = 0; run < 1000; ++run) rle.U8(255).U8(7);  // runs, then the end of bitmap
  rle.U8(0).U8(1);
  const std::string path = dir.File("widest-rle.bmp");
  test::WriteFile(path, rle.Get());
  EXPECT_TRUE(InChild(
      [&] {
        if (!LimitAddressSpaceToCurrentPlus(rlim_t{1178} << 20)) return false;
        BmpImage image;
        LoadReport report;
        LoadOptions options;
        options.everyVariant = true;
        return image.LoadFile(path.c_str(), report, options) && report.Complete() &&
               image.Width() == fields.width && image.ReadPixel(0, 0) != kWhite;
      },
      120));
}

// Out of memory is a refusal at every depth: the load that cannot have its
// buffers returns false and the image falls back to 1 x 1 at 1 bit.
TEST(FaultTest, LoadWithoutMemoryForItsRowsIsRefused) {
  if (!LimitIsEnforced(rlim_t{256} << 20)) GTEST_SKIP() << "address-space limit not enforced";
  if (RanInFreshProcess()) return;
  TempDir dir;
  for (const std::int32_t depth : kDepths) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    const std::string path = dir.File("wide.bmp");
    ASSERT_TRUE(MakeImage(depth, kWideWidth, kWideHeight).SaveFile(path.c_str()));
    EXPECT_TRUE(InChild(
        [&] {
          BmpImage image;
          // Room for the pixels and the stream, not for a band of rows.
          const rlim_t pixels = sizeof(Pixel) * rlim_t{kWideWidth} * kWideHeight;
          if (!LimitAddressSpaceToCurrentPlus(pixels + (rlim_t{96} << 10))) return false;
          return !image.LoadFile(path.c_str()) && test::ImageIs(image, 1, 1, 1);
        },
        30));
  }
}

// The writer obtains its buffers before it opens the output, so running out
// of memory leaves an existing file as it was.
TEST(FaultTest, SaveWithoutMemoryForItsRowsLeavesTheOutput) {
  if (!LimitIsEnforced(rlim_t{256} << 20)) GTEST_SKIP() << "address-space limit not enforced";
  if (RanInFreshProcess()) return;
  TempDir dir;
  const std::string path = dir.File("existing.bmp");
  const Bytes existing = {1, 2, 3, 4, 5};
  for (const std::int32_t depth : kDepths) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    test::WriteFile(path, existing);
    EXPECT_TRUE(InChild(
        [&] {
          const BmpImage image = MakeImage(depth, kWideWidth, kWideHeight);
          if (!LimitAddressSpaceToCurrentPlus(rlim_t{96} << 10)) return false;
          return !image.SaveFile(path.c_str());
        },
        30));
    EXPECT_TRUE(test::ReadFile(path) == existing);
  }
}
#endif

// An output place that cannot take a file, and the system's reason (errno),
// or 0 where that differs between systems.
struct Unwritable {
  std::string path;
  int reason;
};

// Output places that cannot take a file, for root as for anyone: a full
// device, a folder that is a regular file, a missing folder, and /proc.
std::vector<Unwritable> UnwritablePaths(const TempDir& dir) {
  test::WriteFile(dir.File("plain-file"), Bytes{1, 2, 3});
  std::vector<Unwritable> paths = {{dir.File("plain-file") + "/out.bmp", ENOTDIR},
                                   {dir.File("missing") + "/out.bmp", ENOENT},
                                   {"/proc/quarvel-out.bmp", 0}};
  if (test::FileExists("/dev/full")) paths.push_back({"/dev/full", ENOSPC});
  return paths;
}

TEST(FaultTest, SaveFileReportsOutputsThatCannotBeWritten) {
  TempDir dir;
  for (const Unwritable& unwritable : UnwritablePaths(dir)) {
    const std::string& path = unwritable.path;
    for (const std::int32_t depth : kDepths) {
      SCOPED_TRACE(path + " at " + std::to_string(depth) + " bits");
      // A small image fails only when the stream is flushed at the close, a
      // large one already in the row writes.
      EXPECT_FALSE(MakeImage(depth, 3, 2).SaveFile(path.c_str()));
      EXPECT_FALSE(MakeImage(depth, 300, 200).SaveFile(path.c_str()));
    }
  }
  EXPECT_TRUE(test::ReadFile(dir.File("plain-file")) == (Bytes{1, 2, 3}));
}

TEST(FaultTest, SaveFileIntoAReadOnlyFolderFails) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root writes into read-only folders; the unwritable-path test covers root";
  }
  TempDir dir;
  const std::string folder = dir.File("read-only");
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  EXPECT_FALSE(MakeImage(24, 3, 2).SaveFile((folder + "/out.bmp").c_str()));
  chmod(folder.c_str(), 0755);
}

// An input whose bytes come through a named pipe, from a writer that sends
// `bytes` and closes: the reader must finish, never wait for more.
::testing::AssertionResult LoadThroughFifo(const Bytes& bytes, bool expectLoaded,
                                           const BmpImage* expected) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.bmp");
  if (mkfifo(fifo.c_str(), 0600) != 0) return ::testing::AssertionFailure() << "mkfifo";
  std::fflush(nullptr);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    _exit(fd >= 0 && done == bytes.size() ? 0 : 1);
  }
  const ::testing::AssertionResult result = InChild(
      [&] {
        BmpImage image;
        if (image.LoadFile(fifo.c_str()) != expectLoaded) return false;
        return expected == nullptr || static_cast<bool>(test::SamePixels(image, *expected));
      },
      20);
  // A reader that never opened the pipe would leave the writer blocked.
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  return result;
}

TEST(FaultTest, InputsThatAreNotRegularFilesEndWithoutHanging) {
  TempDir dir;
  BmpImage fromFolder;
  EXPECT_FALSE(fromFolder.LoadFile(dir.Path().c_str()));
  EXPECT_TRUE(test::ImageIs(fromFolder, 1, 1, 1));
  // Whether a folder opens at all is the platform's affair; nothing is read.
  const std::uint16_t type = ReadFileHeaderOf(dir.Path().c_str()).bfType;
  EXPECT_TRUE(type == 0 || type == kBmpSignature);
  EXPECT_EQ(ColorDepthOf(dir.Path().c_str()), BmpInfoHeader().biBitCount);

  const Bytes card = test::SaveBytes(MakeImage(24, 60, 40));
  BmpImage fromFile;
  ASSERT_TRUE(test::LoadBytes(fromFile, card));
  EXPECT_TRUE(LoadThroughFifo(card, true, &fromFile));
  EXPECT_TRUE(LoadThroughFifo(Bytes{}, false, nullptr));
}

#if defined(QUARVEL_BMPCHECKER_PATH) || defined(QUARVEL_BMPTOOL_PATH)

// A host program's job that reads INPUT and writes OUTPUT.
struct HostJob {
  const char* name;  // as its messages start
  std::vector<std::string> (*command)(const std::string& input, const std::string& output);
  void (*apply)(BmpImage& image);  // what the job does to the input's image
  int notWritten;                  // the exit status when OUTPUT was not written
};

std::vector<HostJob> HostJobs() {
  std::vector<HostJob> jobs;
#if defined(QUARVEL_BMPCHECKER_PATH)
  jobs.push_back({"bmpchecker",
                  [](const std::string& input, const std::string& output) {
                    return std::vector<std::string>{QUARVEL_BMPCHECKER_PATH, input, output};
                  },
                  [](BmpImage& image) { PaintCheckerPattern(image); }, 1});
#endif
#if defined(QUARVEL_BMPTOOL_PATH)
  jobs.push_back({"bmptool depth",
                  [](const std::string& input, const std::string& output) {
                    return std::vector<std::string>{
                        QUARVEL_BMPTOOL_PATH, "depth", input, output, "--bits", "8"};
                  },
                  [](BmpImage& image) { image.SetColorDepth(8); }, 1});
#endif
  return jobs;
}

// Everything in a folder and below it, sorted: what a run left behind.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(folder, error), end;
       !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FaultTest, HostsLoseNoFileWhenTheWriteFails) {
  // 60 KB of pixels against a cap of 16 KiB: the write fails part-way.
  const Bytes input = test::SaveBytes(MakeImage(24, 200, 100));
  const Bytes other = test::SaveBytes(MakeImage(8, 30, 20));
  Launch capped;
  capped.fileSizeLimit = 16 << 10;
  for (const HostJob& job : HostJobs()) {
    for (const bool inPlace : {true, false}) {
      SCOPED_TRACE(std::string(job.name) + (inPlace ? " in place" : " over another file"));
      TempDir dir;
      const std::string in = dir.File("in.bmp");
      const std::string out = inPlace ? in : dir.File("out.bmp");
      test::WriteFile(in, input);
      if (!inPlace) test::WriteFile(out, other);
      const std::vector<std::string> before = Listing(dir.Path());
      EXPECT_EQ(RunProgram(job.command(in, out), capped), job.notWritten);
      EXPECT_TRUE(test::ReadFile(in) == input);
      EXPECT_TRUE(inPlace || test::ReadFile(out) == other);
      EXPECT_EQ(Listing(dir.Path()), before);
    }
  }
}

TEST(FaultTest, HostsReportOutputsThatCannotBeWritten) {
  TempDir dir;
  const std::string input = dir.File("in.bmp");
  ASSERT_TRUE(MakeImage(8, 30, 20).SaveFile(input.c_str()));
  std::vector<Unwritable> outputs = UnwritablePaths(dir);
  // A folder as the output, with a file in it.
  const std::string folder = dir.File("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  test::WriteFile(folder + "/kept.bmp", Bytes{4, 5, 6});
  outputs.push_back({folder, EISDIR});
  // Where a device's bytes wait before they are copied in.
  Launch launch;
  launch.temporaryFolder = dir.File("tmp");
  ASSERT_TRUE(std::filesystem::create_directory(launch.temporaryFolder));
  TempDir elsewhere;
  launch.errors = elsewhere.File("errors.txt");
  const std::vector<std::string> before = Listing(dir.Path());
  for (const HostJob& job : HostJobs()) {
    for (const Unwritable& output : outputs) {
      SCOPED_TRACE(std::string(job.name) + " into " + output.path);
      EXPECT_EQ(RunProgram(job.command(input, output.path), launch), job.notWritten);
      const Bytes said = test::ReadFile(launch.errors);
      const std::string message(said.begin(), said.end());
      EXPECT_EQ(message.rfind(std::string(job.name) + ": ", 0), 0u) << message;
      if (output.reason != 0) {
        EXPECT_NE(message.find(std::strerror(output.reason)), std::string::npos) << message;
      }
    }
  }
  EXPECT_EQ(Listing(dir.Path()), before);
  EXPECT_TRUE(test::ReadFile(folder + "/kept.bmp") == (Bytes{4, 5, 6}));
}

TEST(FaultTest, HostsReplaceAnOutputKeepingItsMode) {
  const mode_t mask = umask(0);
  umask(mask);
  struct Case {
    const char* what;
    bool inPlace;
    mode_t existing;  // 0: no file there before
    mode_t expected;
  };
  const Case cases[] = {{"a new output", false, 0, 0666 & ~mask},
                        {"an output of mode 0640", false, 0640, 0640},
                        {"a read-only output", false, 0444, 0444},
                        {"the input of mode 0604", true, 0604, 0604}};
  for (const HostJob& job : HostJobs()) {
    for (const Case& when : cases) {
      SCOPED_TRACE(std::string(job.name) + " over " + when.what);
      TempDir dir;
      const std::string in = dir.File("in.bmp");
      const std::string out = when.inPlace ? in : dir.File("out.bmp");
      BmpImage image = MakeImage(24, 45, 50);
      ASSERT_TRUE(image.SaveFile(in.c_str()));
      ASSERT_TRUE(image.LoadFile(in.c_str()));
      job.apply(image);
      if (!when.inPlace && when.existing != 0) test::WriteFile(out, Bytes{1, 2, 3});
      if (when.existing != 0) {
        ASSERT_EQ(chmod(out.c_str(), when.existing), 0);
      }
      if (when.existing == 0444 && geteuid() != 0) {
        // Refused as cp refuses it; the superuser may write it, and so do we.
        EXPECT_EQ(RunProgram(job.command(in, out)), 1);
        EXPECT_TRUE(test::ReadFile(out) == (Bytes{1, 2, 3}));
        continue;
      }
      ASSERT_EQ(RunProgram(job.command(in, out)), 0);
      EXPECT_TRUE(test::ReadFile(out) == test::SaveBytes(image));
      struct stat status {};
      ASSERT_EQ(stat(out.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, when.expected);
      const std::vector<std::string> left = when.inPlace
                                                ? std::vector<std::string>{"in.bmp"}
                                                : std::vector<std::string>{"in.bmp", "out.bmp"};
      EXPECT_EQ(Listing(dir.Path()), left);
    }
  }
}

TEST(FaultTest, HostsWriteDevicesAsTheyAre) {
  TempDir dir;
  const std::string input = dir.File("in.bmp");
  ASSERT_TRUE(MakeImage(8, 30, 20).SaveFile(input.c_str()));
  Launch launch;
  launch.temporaryFolder = dir.File("tmp");
  ASSERT_TRUE(std::filesystem::create_directory(launch.temporaryFolder));
  for (const HostJob& job : HostJobs()) {
    SCOPED_TRACE(job.name);
    EXPECT_EQ(RunProgram(job.command(input, "/dev/null"), launch), 0);
    EXPECT_TRUE(Listing(launch.temporaryFolder).empty());
  }
}

#endif  // QUARVEL_BMPCHECKER_PATH || QUARVEL_BMPTOOL_PATH

#if defined(QUARVEL_BMPCHECKER_PATH)

TEST(FaultTest, HostReportsInputsThatCannotBeReadAndTouchesNoOutput) {
  TempDir dir;
  const std::string notBmp = dir.File("not.bmp");
  test::WriteFile(notBmp, Bytes{'P', '6', '\n', '1', ' ', '1'});
  const std::string existing = dir.File("existing.bmp");
  test::WriteFile(existing, Bytes{7, 7, 7});
  for (const std::string& input : {notBmp, dir.File("missing.bmp"), dir.Path().string()}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(RunProgram({QUARVEL_BMPCHECKER_PATH, input, dir.File("new.bmp")}), 1);
    EXPECT_FALSE(test::FileExists(dir.File("new.bmp")));
    EXPECT_EQ(RunProgram({QUARVEL_BMPCHECKER_PATH, input, existing}), 1);
    EXPECT_TRUE(test::ReadFile(existing) == (Bytes{7, 7, 7}));
  }
  // The same path twice: a failed read must not cost the file.
  EXPECT_EQ(RunProgram({QUARVEL_BMPCHECKER_PATH, notBmp, notBmp}), 1);
  EXPECT_TRUE(test::ReadFile(notBmp) == (Bytes{'P', '6', '\n', '1', ' ', '1'}));
}

TEST(FaultTest, HostPaintsAFileOverItself) {
  TempDir dir;
  for (const std::int32_t depth : {8, 24}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    const std::string path = dir.File("self.bmp");
    BmpImage painted = MakeImage(depth, 45, 50);
    ASSERT_TRUE(painted.SaveFile(path.c_str()));
    // The input is read and closed before the output is opened.
    ASSERT_TRUE(painted.LoadFile(path.c_str()));
    PaintCheckerPattern(painted);
    ASSERT_EQ(RunProgram({QUARVEL_BMPCHECKER_PATH, path, path}), 0);
    EXPECT_TRUE(test::ReadFile(path) == test::SaveBytes(painted));
  }
}

#endif  // QUARVEL_BMPCHECKER_PATH
#endif  // !_WIN32

}  // namespace
}  // namespace quarvel
