// bmpchecker: loads the BMPChecker module at run time and calls it on the
// input and a temporary file beside the output, which takes the output's
// place only when it holds a whole BMP file. The module answers only "read"
// or "not read"; the library tells the host why, and what arrived.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <quarvel/LoadStatus.h>

#include "bmpio/WriterLayout.h"
#include "host/AtomicOutput.h"
#include "host/CommandLine.h"
#include "host/ModuleLoader.h"
#include "host/StagedInput.h"
#include "platform/FileAccess.h"
#include "platform/PathConversion.h"

#include <quarvel/version.h>

namespace {

namespace host = quarvel::host;
using host::kExitDone;
using host::kExitFailed;
using host::kExitUsage;

constexpr const char* kVersion = QUARVEL_VERSION;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: bmpchecker [--quiet] [--strict] [--module PATH] [--] INPUT OUTPUT\n"
               "\n"
               "Paints a red checker pattern over the BMP file INPUT and writes the result\n"
               "to OUTPUT at the same colour depth (1, 4, 8, 16, 24 or 32 bits per pixel).\n"
               "The work is done by the module %s, loaded at run time from\n"
               "beside this program (or %s), or from PATH when --module is given.\n"
               "\n"
               "The result is written into a temporary file beside OUTPUT and moved into\n"
               "place only when complete, so an existing OUTPUT (or INPUT, when it is the\n"
               "same file) is never lost. INPUT or OUTPUT \"-\" is standard input or\n"
               "output; when the image goes to standard output, messages go to standard\n"
               "error.\n"
               "\n"
               "Exit status: 0 painted, 1 INPUT could not be read or OUTPUT was not\n"
               "written (the cause is on standard error), 2 usage error.\n"
               "\n"
               "  --module PATH  load the module from PATH\n"
               "  --quiet        print nothing when the job succeeds\n"
               "  --strict       refuse an INPUT that ends before its rows, palette or masks\n"
               "                 do (by default the missing rows are painted white)\n"
               "  -h, --help     show this text\n"
               "  --version      show the version\n",
               host::kModuleFileName, host::kModuleInstallDir);
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "bmpchecker: %s\n", message.c_str());
  return status;
}

// True when OUTPUT is where standard output goes, so that the image is all
// that goes there.
bool IsStandardOutput(const std::string& output) {
  return output == "-" || quarvel::SameFile(output.c_str(), "/dev/stdout");
}

// The size of the file BMPChecker writes for an accepted input: what the
// writer makes of its depth and size.
std::uintmax_t OutputSizeOf(const quarvel::LoadReport& report) {
  return quarvel::WrittenFileSize(
      quarvel::WriterImage{report.bitCount, report.width, report.height, 0, 0, nullptr});
}

}  // namespace

int HostMain(const std::vector<std::string>& argv) {
  host::LetOversizedWritesFail();
  const host::CommandLineRules rules{
      {"INPUT", "OUTPUT"},
      false,
      {{"--module", "PATH", false}, {"--quiet", nullptr, false}, {"--strict", nullptr, false}}};
  host::CommandLine line;
  std::string error;
  if (!line.Parse(std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()),
                  rules, error)) {
    return Fail(kExitUsage, error + " (try --help)");
  }
  if (line.WantsHelp()) {
    PrintUsage(stdout);
    return kExitDone;
  }
  if (line.WantsVersion()) {
    std::printf("bmpchecker %s\n", kVersion);
    return kExitDone;
  }
  const std::string& input = line.Positional()[0];
  const std::string& output = line.Positional()[1];

  std::u16string wideInput;
  std::u16string wideOutput;
  if (!quarvel::Utf8ToUtf16(input, wideInput) || !quarvel::Utf8ToUtf16(output, wideOutput)) {
    return Fail(kExitUsage, "paths must be valid UTF-8");
  }

  host::Module module;
  if (!module.Load(line.Value("--module"), error)) {
    return Fail(kExitFailed, error);
  }

  // A pipe or standard input is read once, into a file the module and the
  // library can both read.
  host::StagedInput staged;
  if (!staged.Open(input, error) || !quarvel::Utf8ToUtf16(staged.Path(), wideInput)) {
    return Fail(kExitFailed, "could not read " + input + ": " + error);
  }
  // Checked before the module reads it: afterwards, in place, the input is
  // the painted output.
  const quarvel::LoadReport report = quarvel::CheckBmpFile(std::filesystem::u8path(staged.Path()));
  std::FILE* const messages = IsStandardOutput(output) ? stderr : stdout;
  // For services that take files from anyone: a few header bytes would
  // otherwise make a file of any size.
  if (line.Has("--strict") && report.Loaded() && !report.Complete()) {
    return Fail(kExitFailed, "could not read " + input + ": " + quarvel::DescribeLoad(report) +
                                 " (refused with --strict)");
  }

  host::AtomicOutput written;
  std::u16string wideTemporary;
  if (!written.Prepare(output, error) ||
      !quarvel::Utf8ToUtf16(written.WriterPath(), wideTemporary)) {
    return Fail(kExitFailed, "could not write " + output + ": " + error);
  }
  const std::int32_t result = module.Call(wideInput.c_str(), wideTemporary.c_str());
  if (result == 1) {
    std::string cause;
    if (!report.Loaded()) {
      cause = ": " + quarvel::DescribeLoad(report);
    } else {
      // The headers pass; the module could not have the memory it works in.
      cause = ": out of memory";
    }
    return Fail(kExitFailed, "could not read " + input + cause);
  }
  if (result != 999) {
    return Fail(kExitFailed,
                "the module returned " + std::to_string(result) + ", which it never should");
  }
  // The module only says that it tried: the file tells whether it is whole.
  if (!written.HoldsWholeBmp()) {
    return Fail(kExitFailed,
                "could not write " + output + ": " +
                    written.WhyWriteStopped(report.Loaded() ? OutputSizeOf(report)
                                                            : std::uintmax_t{1} << 20));
  }
  if (!written.Commit(error)) {
    return Fail(kExitFailed, "could not write " + output + ": " + error);
  }
  if (report.Loaded() && report.rowsRead < report.height) {
    std::fprintf(stderr, "bmpchecker: warning: %s ends after %d of %d rows; %s\n", input.c_str(),
                 static_cast<int>(report.rowsRead), static_cast<int>(report.height),
                 report.bitCount == 16
                     ? "the missing pixels repeat its last complete word (white without one)"
                     : "the missing rows are white");
  }
  if (!line.Has("--quiet")) {
    std::fprintf(messages, "painted %s into %s\n", input.c_str(), output.c_str());
  }
  return kExitDone;
}

#ifdef _WIN32
// shellapi.h needs the definitions of windows.h first.
#include <windows.h>

#include <shellapi.h>

int main() {
  // The command line as UTF-16, so that any file name reaches the module.
  int argc = 0;
  wchar_t** wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wideArgv == nullptr) {
    std::fprintf(stderr, "bmpchecker: cannot read the command line\n");
    return kExitUsage;
  }
  std::vector<std::string> argv(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    if (bytes > 1) {
      WideCharToMultiByte(CP_UTF8, 0, wideArgv[i], -1, &utf8[0], bytes, nullptr, nullptr);
    }
    argv[i] = utf8;
  }
  LocalFree(wideArgv);
  return HostMain(argv);
}
#else
int main(int argc, char** argv) {
  return HostMain(std::vector<std::string>(argv, argv + argc));
}
#endif
