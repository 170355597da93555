// bmptool: the image library's operations from a shell. Here are the command
// table (each command's usage text, rules and work) and main; beside it live
// the numbers in option values (NumberParsing.h), loading and saving
// (ImageFiles.h), the test card (TestCard.h) and what info prints
// (HeaderPrinter.h).
//
// Every command takes positional files and --options; the shared parser
// (host/CommandLine.h) checks them against the command's table entry, so each
// command only states what it accepts and does its work. Exit codes: 0 done,
// 1 an input refused or an output not written, 2 a usage error.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>
#include <quarvel/RegionCopy.h>
#include <quarvel/Rescale.h>

#include "host/AtomicOutput.h"
#include "host/CommandLine.h"
#include "host/HeaderPrinter.h"
#include "host/ImageFiles.h"
#include "host/NumberParsing.h"
#include "host/TestCard.h"

#include <quarvel/version.h>

namespace {

using quarvel::BmpImage;
using quarvel::Pixel;
using quarvel::host::kExitDone;
using quarvel::host::kExitFailed;
using quarvel::host::kExitUsage;

constexpr int kOk = kExitDone;
constexpr int kFailed = kExitFailed;
constexpr int kUsage = kExitUsage;

using Args = std::vector<std::string>;

struct Command;

// A command line checked against its command.
struct Invocation {
  Invocation(const Command& which, const quarvel::host::CommandLine& parsed)
      : command(which), line(parsed) {}

  const std::string& Positional(std::size_t index) const { return line.Positional()[index]; }
  bool Has(const std::string& name) const { return line.Has(name); }
  std::string Value(const std::string& name) const { return line.Value(name); }

  const Command& command;
  const quarvel::host::CommandLine& line;
};

struct Command {
  const char* name;
  const char* summary;
  const char* usage;  // the --help text, starting with the synopsis line
  quarvel::host::CommandLineRules rules;
  int (*run)(const Invocation&);
};

// Prints "bmptool COMMAND: message" on standard error and returns `code`.
int Fail(const Invocation& call, int code, const char* format, ...) {
  std::fprintf(stderr, "bmptool %s: ", call.command.name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  if (code == kUsage) std::fprintf(stderr, "(see bmptool %s --help)\n", call.command.name);
  return code;
}

// An option's value as `fewest` to `most` numbers within [low, high],
// separated by `separator`; reports and returns false otherwise.
bool NumbersOf(const Invocation& call, const char* option, std::size_t fewest, std::size_t most,
               char separator, long low, long high, std::vector<std::int32_t>& numbers) {
  const std::string text = call.Value(option);
  if (quarvel::host::ParseNumberList(text, separator, low, high, numbers) &&
      numbers.size() >= fewest && numbers.size() <= most) {
    return true;
  }
  const quarvel::host::OptionRule* known = quarvel::host::FindOption(call.command.rules, option);
  Fail(call, kUsage, "%s wants %s, whole numbers from %ld to %ld, not '%s'", option,
       known != nullptr ? known->value : "numbers", low, high, text.c_str());
  return false;
}

bool NumberOf(const Invocation& call, const char* option, long low, long high,
              std::int32_t& number) {
  std::vector<std::int32_t> numbers;
  if (!NumbersOf(call, option, 1, 1, ',', low, high, numbers)) return false;
  number = numbers[0];
  return true;
}

// Loads a BMP file with every-variant reading, or says why not. `report`
// (when given) receives what the load found.
bool Load(const Invocation& call, const std::string& path, BmpImage& image,
          quarvel::LoadReport* found = nullptr) {
  quarvel::LoadReport report;
  std::string error;
  const bool loaded = quarvel::host::LoadImageFile(path, image, report, error);
  if (found != nullptr) *found = report;
  if (!loaded) {
    Fail(call, kFailed, "could not read %s: %s", path.c_str(), error.c_str());
    return false;
  }
  if (!report.Complete()) {
    std::fprintf(stderr, "bmptool %s: warning: %s: %s\n", call.command.name, path.c_str(),
                 quarvel::DescribeLoad(report).c_str());
  }
  return true;
}

int Save(const Invocation& call, const BmpImage& image, const std::string& path) {
  std::string error;
  if (!quarvel::host::SaveImageFile(image, path, error)) {
    return Fail(call, kFailed, "could not write %s: %s", path.c_str(), error.c_str());
  }
  return kOk;
}

int TestCard(const Invocation& call) {
  std::int32_t bits = 24;
  std::int32_t width = 320;
  std::int32_t height = 240;
  if (call.Has("--bits") && !NumberOf(call, "--bits", 1, 32, bits)) return kUsage;
  if (call.Has("--size")) {
    std::vector<std::int32_t> size;
    if (!NumbersOf(call, "--size", 2, 2, 'x', 1, 65535, size)) return kUsage;
    width = size[0];
    height = size[1];
  }
  BmpImage image;
  if (!image.SetColorDepth(bits)) {
    return Fail(call, kUsage, "--bits must be 1, 4, 8, 16, 24 or 32");
  }
  if (!image.SetDimensions(width, height)) {
    return Fail(call, kFailed, "cannot make a %dx%d image", width, height);
  }
  quarvel::host::PaintTestCard(image);
  return Save(call, image, call.Positional(0));
}

int Info(const Invocation& call) {
  const std::vector<std::string>& files = call.line.Positional();
  const bool several = files.size() > 1;
  const bool oneLine = call.Has("--short");
  int status = kOk;
  for (const std::string& path : files) {
    quarvel::host::HeaderFacts facts;
    std::string error;
    if (!quarvel::host::GatherHeaderFacts(path, facts, error)) {
      Fail(call, kFailed, "%s: %s", path.c_str(), error.c_str());
      status = kFailed;
    } else if (oneLine) {
      quarvel::host::PrintHeaderLine(path, facts);
    } else {
      if (several) std::printf("%s:\n", path.c_str());
      quarvel::host::PrintHeaderFields(facts, several ? "  " : "");
    }
  }
  return status;
}

int Rescale(const Invocation& call) {
  const std::string mode = call.Value("--mode");
  if (mode.size() != 1 || std::string("PWHFpwhf").find(mode[0]) == std::string::npos) {
    return Fail(call, kUsage, "--mode must be P, W, H or F, not '%s'", mode.c_str());
  }
  std::int32_t size = 0;
  if (!NumberOf(call, "--size", 1, 2147483647L, size)) return kUsage;
  BmpImage image;
  if (!Load(call, call.Positional(0), image)) return kFailed;
  if (!quarvel::RescaleImage(image, mode[0], size)) {
    return Fail(call, kFailed,
                "cannot rescale %dx%d that way: the result would exceed 2^28 pixels or 2^31 - 1 "
                "on a side, or memory ran out",
                image.Width(), image.Height());
  }
  return Save(call, image, call.Positional(1));
}

int Depth(const Invocation& call) {
  std::int32_t bits = 0;
  if (!NumberOf(call, "--bits", 1, 32, bits)) return kUsage;
  if (!quarvel::IsSupportedDepth(bits)) {
    return Fail(call, kUsage, "--bits must be 1, 4, 8, 16, 24 or 32");
  }
  const bool gray = call.Has("--gray");
  if (gray && !quarvel::IsIndexedDepth(bits)) {
    return Fail(call, kUsage, "--gray needs --bits 1, 4 or 8");
  }
  BmpImage image;
  if (!Load(call, call.Positional(0), image)) return kFailed;
  image.SetColorDepth(bits);
  if (gray) image.FillGrayPalette();
  return Save(call, image, call.Positional(1));
}

// Why CopyRegion would copy nothing, in words; empty when it copies some
// pixels. It clips the rectangle to the source, then shortens it to end on
// the target's last column and row; that leaves nothing in these cases only.
std::string WhyNothingIsCopied(std::int32_t left, std::int32_t right, std::int32_t top,
                               std::int32_t bottom, const BmpImage& source, const BmpImage& target,
                               std::int32_t targetX, std::int32_t targetY) {
  char why[160];
  const std::int32_t upper = std::min(top, bottom);
  const std::int32_t lower = std::max(top, bottom);
  if (left > right) {
    std::snprintf(why, sizeof why, "LEFT %" PRId32 " is greater than RIGHT %" PRId32, left, right);
  } else if (right < 0 || left >= source.Width()) {
    std::snprintf(why, sizeof why,
                  "the columns %" PRId32 "..%" PRId32 " are all outside SRC's 0..%" PRId32, left,
                  right, source.Width() - 1);
  } else if (lower < 0 || upper >= source.Height()) {
    std::snprintf(why, sizeof why,
                  "the rows %" PRId32 "..%" PRId32 " are all outside SRC's 0..%" PRId32, upper,
                  lower, source.Height() - 1);
  } else if (targetX >= target.Width()) {
    std::snprintf(why, sizeof why, "X %" PRId32 " is past DST's last column, %" PRId32, targetX,
                  target.Width() - 1);
  } else if (targetY >= target.Height()) {
    std::snprintf(why, sizeof why, "Y %" PRId32 " is past DST's last row, %" PRId32, targetY,
                  target.Height() - 1);
  } else {
    return std::string();
  }
  return why;
}

int Paste(const Invocation& call) {
  constexpr long kLow = -2147483647L - 1;
  constexpr long kHigh = 2147483647L;
  std::vector<std::int32_t> rect;
  std::vector<std::int32_t> at;
  std::vector<std::int32_t> colour;
  if (!NumbersOf(call, "--rect", 4, 4, ',', kLow, kHigh, rect) ||
      !NumbersOf(call, "--at", 2, 2, ',', kLow, kHigh, at) ||
      (call.Has("--transparent") && !NumbersOf(call, "--transparent", 3, 3, ',', 0, 255, colour))) {
    return kUsage;
  }
  BmpImage source;
  BmpImage target;
  if (!Load(call, call.Positional(0), source) || !Load(call, call.Positional(1), target)) {
    return kFailed;
  }
  const std::string nothing =
      WhyNothingIsCopied(rect[0], rect[1], rect[2], rect[3], source, target, at[0], at[1]);
  if (!nothing.empty()) {
    std::fprintf(stderr, "bmptool paste: warning: nothing copied: %s\n", nothing.c_str());
  }
  if (colour.empty()) {
    quarvel::CopyRegion(source, rect[0], rect[1], rect[2], rect[3], target, at[0], at[1]);
  } else {
    const Pixel transparent{static_cast<std::uint8_t>(colour[2]),
                            static_cast<std::uint8_t>(colour[1]),
                            static_cast<std::uint8_t>(colour[0]), 0};
    quarvel::CopyRegionUnlessColor(source, rect[0], rect[1], rect[2], rect[3], target, at[0], at[1],
                                   transparent);
  }
  return Save(call, target, call.Positional(2));
}

int Dpi(const Invocation& call) {
  // The largest value whose pixels per metre still fit 32 bits.
  constexpr long kMaxDpi = 54546084L;
  std::vector<std::int32_t> dpi;
  // One number is both resolutions.
  if (!NumbersOf(call, "--dpi", 1, 2, ',', 0, kMaxDpi, dpi)) return kUsage;
  BmpImage image;
  if (!Load(call, call.Positional(0), image)) return kFailed;
  image.SetResolutionDpi(dpi.front(), dpi.back());
  return Save(call, image, call.Positional(1));
}

// The depth convert writes by default: the file's own when the writer keeps
// it whole, else 32 bits for a file with alpha and 24 for one without.
std::int32_t ConvertedDepth(const BmpImage& image, const quarvel::LoadReport& report) {
  const bool alpha = report.alphaMask != 0;
  // The writer's 5-6-5 holds 5-5-5 and 5-6-5 words whole.
  const bool sixteenBitKept =
      report.bitCount != 16 || !quarvel::DefaultSixteenBitChangesColours(report);
  if (!alpha && sixteenBitKept) return image.ColorDepth();
  if (alpha && image.ColorDepth() == 32) return 32;
  return alpha ? 32 : 24;
}

int Convert(const Invocation& call) {
  std::int32_t bits = 0;
  if (call.Has("--bits")) {
    if (!NumberOf(call, "--bits", 1, 32, bits)) return kUsage;
    if (!quarvel::IsSupportedDepth(bits)) {
      return Fail(call, kUsage, "--bits must be 1, 4, 8, 16, 24 or 32");
    }
  }
  BmpImage image;
  quarvel::LoadReport report;
  if (!Load(call, call.Positional(0), image, &report)) return kFailed;
  if (bits == 0) bits = ConvertedDepth(image, report);
  // A file without alpha gives opaque pixels at 32 bits.
  if (bits == 32 && report.alphaMask == 0) {
    for (std::int32_t x = 0; x < image.Width(); ++x) {
      Pixel* column = image.Column(x);
      for (std::int32_t y = 0; y < image.Height(); ++y) column[y].alpha = 255;
    }
  }
  // The same depth keeps the file's palette.
  if (bits != image.ColorDepth()) image.SetColorDepth(bits);
  return Save(call, image, call.Positional(1));
}

const Command kCommands[] = {
    {"testcard",
     "write a colourful test card at any depth",
     "Usage: bmptool testcard OUT [--bits 1|4|8|16|24|32] [--size WIDTHxHEIGHT]\n"
     "Writes a colourful test card (default 24 bits, 320x240).\n",
     {{"OUT"}, false, {{"--bits", "BITS", false}, {"--size", "WIDTHxHEIGHT", false}}},
     TestCard},
    {"info",
     "show a file's two headers and its colour depth",
     "Usage: bmptool info FILE... [--short]\n"
     "Prints each file's header fields, one a line (the compression and the kind\n"
     "of information header by name), its colour depth, and whether it loads:\n"
     "\"loadable: yes\", \"loadable: with every-variant reading\" and what that\n"
     "needs, or \"loadable: no\" with the cause, and warns when the default 16-bit\n"
     "decode changes the colours. The pixels are not loaded. Exits 1 when a FILE\n"
     "cannot be opened, is not a BMP file or is shorter than its headers. The\n"
     "other commands read every variant.\n"
     "With --short, one line a file, as identify prints, fields apart by blanks:\n"
     "  FILE BMP WIDTHxHEIGHT DEPTH-bit COMPRESSION LOAD\n"
     "HEIGHT counts the rows; DEPTH is biBitCount; COMPRESSION is the name above\n"
     "with blanks as dashes and without an \"(OS/2)\" (none, RLE8, bit-fields, ...);\n"
     "LOAD is loadable, truncated (loads, but the file ends before all it\n"
     "declares), every-variant (only every-variant reading takes it) or\n"
     "unloadable. Only FILE may hold blanks. A FILE with nothing to show gets no\n"
     "line but its cause on standard error, and the exit status 1.\n",
     {{"FILE"}, true, {{"--short", nullptr, false}}},
     Info},
    {"rescale",
     "resize with bilinear interpolation (saved at 24 bits)",
     "Usage: bmptool rescale IN OUT --mode P|W|H|F --size N\n"
     "Resizes IN and writes OUT at 24 bits. --mode P: N percent of both sides;\n"
     "W: new width N; H: new height N; F: longer side N. The other side keeps\n"
     "the aspect ratio.\n",
     {{"IN", "OUT"}, false, {{"--mode", "P|W|H|F", true}, {"--size", "N", true}}},
     Rescale},
    {"convert",
     "write any BMP file as a standard one",
     "Usage: bmptool convert IN OUT [--bits 1|4|8|16|24|32]\n"
     "Reads IN with every-variant reading (RLE, top-down rows, bit fields of any\n"
     "layout, OS/2 headers) and writes OUT as a standard file at BITS: by default\n"
     "IN's depth when the writer keeps it whole, else 32 bits when IN has alpha\n"
     "and 24 without. At 32 bits the alpha IN carried is kept; a file without\n"
     "alpha gives opaque pixels (alpha 255).\n",
     {{"IN", "OUT"}, false, {{"--bits", "BITS", false}}},
     Convert},
    {"depth",
     "convert to another colour depth",
     "Usage: bmptool depth IN OUT --bits 1|4|8|16|24|32 [--gray]\n"
     "Writes IN at another colour depth. At 1, 4 and 8 bits each pixel becomes its\n"
     "nearest palette colour: the standard palette, or greys with --gray.\n",
     {{"IN", "OUT"}, false, {{"--bits", "BITS", true}, {"--gray", nullptr, false}}},
     Depth},
    {"paste",
     "copy a rectangle of one file into another",
     "Usage: bmptool paste SRC DST OUT --rect LEFT,RIGHT,TOP,BOTTOM --at X,Y\n"
     "                     [--transparent R,G,B]\n"
     "Copies the columns LEFT..RIGHT and rows TOP..BOTTOM of SRC (inclusive) into\n"
     "DST with the top-left corner at X,Y, clipped to both images, and writes OUT\n"
     "at DST's depth. With --transparent, pixels of that colour are not copied.\n"
     "A rectangle that copies nothing (LEFT > RIGHT, outside SRC, or X,Y past\n"
     "DST's last column or row) is a warning: OUT is DST as it was, exit 0.\n",
     {{"SRC", "DST", "OUT"},
      false,
      {{"--rect", "LEFT,RIGHT,TOP,BOTTOM", true},
       {"--at", "X,Y", true},
       {"--transparent", "R,G,B", false}}},
     Paste},
    {"dpi",
     "set the resolution in dots per inch",
     "Usage: bmptool dpi IN OUT --dpi X[,Y]\n"
     "Writes IN with a horizontal resolution of X and a vertical one of Y dots per\n"
     "inch (stored in pixels per metre; 0 means unset). A lone X is both.\n",
     {{"IN", "OUT"}, false, {{"--dpi", "X[,Y]", true}}},
     Dpi},
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "Usage: bmptool COMMAND [ARGS]  (bmptool COMMAND --help for details)\n\n");
  std::fprintf(to, "Options take a value as --name VALUE or --name=VALUE; -- ends the options.\n");
  std::fprintf(to, "A file named - is standard input (IN, SRC, DST, FILE) or output (OUT).\n");
  std::fprintf(to,
               "Exit status: 0 done, 1 an input refused or an output not written, 2 usage.\n\n");
  for (const Command& command : kCommands) {
    std::fprintf(to, "  %-10s %s\n", command.name, command.summary);
  }
}

int Run(const Command& command, const Args& args) {
  quarvel::host::CommandLine line;
  std::string error;
  const bool parsed = line.Parse(args, command.rules, error);
  const Invocation call(command, line);
  if (line.WantsHelp()) {
    std::fputs(command.usage, stdout);
    return kOk;
  }
  if (line.WantsVersion()) {
    std::printf("bmptool %s\n", QUARVEL_VERSION);
    return kOk;
  }
  if (!parsed) return Fail(call, kUsage, "%s", error.c_str());
  return command.run(call);
}

}  // namespace

int main(int argc, char** argv) {
  quarvel::host::LetOversizedWritesFail();
  if (argc < 2) {
    std::fprintf(stderr, "bmptool: no command given\n");
    PrintUsage(stderr);
    return kUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return kOk;
  }
  if (name == "--version") {
    std::printf("bmptool %s\n", QUARVEL_VERSION);
    return kOk;
  }
  const Args args(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (name == command.name) return Run(command, args);
  }
  std::fprintf(stderr, "bmptool: unknown command %s\n", name.c_str());
  PrintUsage(stderr);
  return kUsage;
}
