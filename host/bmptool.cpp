// bmptool: the image library's operations from a shell.
//
// Every command takes positional files and --options; the shared parser
// (host/CommandLine.h) checks them against the command's table entry, so each
// command only states what it accepts and does its work. Exit codes: 0 done,
// 1 an input refused or an output not written, 2 a usage error.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>
#include <quarvel/HeaderQueries.h>
#include <quarvel/LoadStatus.h>
#include <quarvel/RegionCopy.h>
#include <quarvel/Rescale.h>

#include "host/AtomicOutput.h"
#include "host/CommandLine.h"
#include "host/StagedInput.h"

#include <quarvel/version.h>

namespace {

using quarvel::BmpImage;
using quarvel::Pixel;
using quarvel::host::kExitDone;
using quarvel::host::kExitFailed;
using quarvel::host::kExitUsage;

// Short names for the shared exit codes, used as every command's result and by Fail.
constexpr int kOk = kExitDone;
constexpr int kFailed = kExitFailed;
constexpr int kUsage = kExitUsage;

using Args = std::vector<std::string>;

struct Command;

// A command line checked against its command.
struct Invocation {
  // Holds references only, so the Command and the parsed CommandLine must outlive it, as they do
  // in Run, where all three last for the one call.
  Invocation(const Command& which, const quarvel::host::CommandLine& parsed)
      : command(which), line(parsed) {}

  const std::string& Positional(std::size_t index) const { return line.Positional()[index]; }
  bool Has(const std::string& name) const { return line.Has(name); }
  std::string Value(const std::string& name) const { return line.Value(name); }

  // Lets Fail name the command and NumbersOf find the option's value placeholder in the command's
  // rules.
  const Command& command;
  const quarvel::host::CommandLine& line;
};

struct Command {
  const char* name;
  const char* summary;
  const char* usage;  // the --help text, starting with the synopsis line
  // The positional names, a flag that only info sets (info is the one command that walks every
  // positional), and the options with their value placeholders; CommandLine::Parse checks a line
  // against these before run is called.
  quarvel::host::CommandLineRules rules;
  // Called only when parsing succeeded and neither --help nor --version was asked for; its result
  // is the exit status.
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
  // A usage error adds a pointer to the command's own help, which a refused input or a failed
  // write does not get.
  if (code == kUsage) std::fprintf(stderr, "(see bmptool %s --help)\n", call.command.name);
  return code;
}

// Looks up an option by exact name in the command's table. It returns null when the command has no
// such option, and NumbersOf then says "numbers" in its message.
const quarvel::host::OptionRule* FindOption(const Command& command, const std::string& name) {
  for (const quarvel::host::OptionRule& option : command.rules.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// A whole decimal number within [low, high]; false on anything else.
bool ParseNumber(const std::string& text, long low, long high, std::int32_t& value) {
  // strtol alone would also take leading blanks and an empty string.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // An ERANGE from strtol, any trailing character ("12a", "3 ") or a value outside [low, high]
  // refuses the text, and value is left unchanged.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

// An option's value as exactly `count` numbers within [low, high], separated
// by `separator`; reports and returns false otherwise.
bool NumbersOf(const Invocation& call, const char* option, std::size_t count, char separator,
               long low, long high, std::vector<std::int32_t>& numbers) {
  const quarvel::host::OptionRule* known = FindOption(call.command, option);
  const std::string text = call.Value(option);
  numbers.clear();
  std::size_t start = 0;
  while (true) {
    // Each piece ends at the next separator, or at the end when find gives npos; "40x" ends with
    // an empty piece, which ParseNumber refuses.
    const std::size_t stop = text.find(separator, start);
    std::int32_t number = 0;
    if (!ParseNumber(text.substr(start, stop - start), low, high, number)) break;
    numbers.push_back(number);
    if (stop == std::string::npos) {
      // Too many pieces show up only here: "1,2,3" for a count of 2 parses all three and then
      // fails on the size.
      if (numbers.size() == count) return true;
      break;
    }
    start = stop + 1;
  }
  // Every refusal, whether a bad piece or a wrong count, ends here and prints the whole original
  // text with the accepted range.
  Fail(call, kUsage, "%s wants %s, whole numbers from %ld to %ld, not '%s'", option,
       known != nullptr ? known->value : "numbers", low, high, text.c_str());
  return false;
}

bool NumberOf(const Invocation& call, const char* option, long low, long high,
              std::int32_t& number) {
  std::vector<std::int32_t> numbers;
  // The comma separator means "3,4" is refused as a single number, since it yields two pieces.
  if (!NumbersOf(call, option, 1, ',', low, high, numbers)) return false;
  number = numbers[0];
  return true;
}

// Loads a BMP file with every-variant reading, or says why not. `report`
// (when given) receives what the load found.
bool Load(const Invocation& call, const std::string& path, BmpImage& image,
          quarvel::LoadReport* found = nullptr) {
  // The staged copy has to last only until LoadFile has read the file; it goes away when Load
  // returns.
  quarvel::host::StagedInput staged;
  std::string error;
  if (!staged.Open(path, error)) {
    Fail(call, kFailed, "could not read %s: %s", path.c_str(), error.c_str());
    return false;
  }
  quarvel::LoadReport report;
  quarvel::LoadOptions options;
  // Every command here but info reads with every-variant reading, so files that the default reader
  // refuses can still load.
  options.everyVariant = true;
  const bool loaded = image.LoadFile(std::filesystem::u8path(staged.Path()), report, options);
  if (found != nullptr) *found = report;
  if (!loaded) {
    Fail(call, kFailed, "could not read %s: %s", path.c_str(),
         quarvel::DescribeLoad(report).c_str());
    return false;
  }
  // A file that loads but is incomplete, such as one that ends before its rows do, is still used,
  // with a warning on standard error.
  if (!report.Complete()) {
    std::fprintf(stderr, "bmptool %s: warning: %s: %s\n", call.command.name, path.c_str(),
                 quarvel::DescribeLoad(report).c_str());
  }
  return true;
}

// Writes into a temporary file beside `path` that takes its place only once
// complete, so that a failed write costs no existing file.
int Save(const Invocation& call, const BmpImage& image, const std::string& path) {
  quarvel::host::AtomicOutput written;
  std::string error;
  if (!written.Prepare(path, error)) {
    return Fail(call, kFailed, "could not write %s: %s", path.c_str(), error.c_str());
  }
  // Written through the temporary file's own descriptor, never its name.
  std::FILE* stream = written.OpenStream();
  // errno is cleared so that a value SaveToStream leaves can be told apart from none; a zero
  // reason prints a generic message.
  errno = 0;
  bool saved = stream != nullptr && image.SaveToStream(stream);
  int reason = errno;
  // fclose flushes buffered data, so it can fail after SaveToStream succeeded. Its errno replaces
  // the reason only then, which keeps the first cause when the save had already failed.
  if (stream != nullptr && std::fclose(stream) != 0 && saved) {
    saved = false;
    reason = errno;
  }
  if (!saved) {
    return Fail(call, kFailed, "could not write %s: %s", path.c_str(),
                reason != 0 ? std::strerror(reason) : "the write failed");
  }
  // Commit is reached only after the whole image was written and the stream closed, so OUT is
  // replaced only by a finished file.
  if (!written.Commit(error)) {
    return Fail(call, kFailed, "could not write %s: %s", path.c_str(), error.c_str());
  }
  return kOk;
}

// A colourful card: hue bars over the top half, a grey ramp and primaries
// below, so every depth shows what its palette does to colour.
void PaintTestCard(BmpImage& image) {
  const int width = image.Width();
  const int height = image.Height();
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      Pixel colour{0, 0, 0, 255};
      // Hue runs from 0 to 1535 across the width. For width 640 and x 400, hue is 960: sector 3,
      // rise 192 and fall 63 give (0, 63, 255).
      const int hue = (x * 1536) / width;  // six 256-step sectors
      const int rise = hue % 256;
      const int fall = 255 - rise;
      const int sector = hue / 256;
      const int channels[6][3] = {{255, rise, 0}, {fall, 255, 0}, {0, 255, rise},
                                  {0, fall, 255}, {rise, 0, 255}, {255, 0, fall}};
      int red = channels[sector][0];
      int green = channels[sector][1];
      int blue = channels[sector][2];
      if (y < height / 2) {
        // Fade the bars toward white at the top.
        const int fade = (height / 2 - y) * 255 / (height / 2 > 0 ? height / 2 : 1) / 2;
        // With height 240, fade is 127 at y 0 and 1 at y 119, so even the top row moves only about
        // halfway to white.
        red += (255 - red) * fade / 255;
        green += (255 - green) * fade / 255;
        blue += (255 - blue) * fade / 255;
      } else if (y < (3 * height) / 4) {
        // The third quarter of rows is a grey ramp from 0 at column 0 to 255 at the last column;
        // the width guard keeps a one-column image from dividing by zero.
        red = green = blue = (x * 255) / (width > 1 ? width - 1 : 1);
      } else {
        // The bottom quarter is split into four bands of red, green, blue and white.
        const int band = (x * 4) / width;
        red = band == 0 || band == 3 ? 255 : 0;
        green = band == 1 || band == 3 ? 255 : 0;
        blue = band == 2 || band == 3 ? 255 : 0;
      }
      colour.red = static_cast<std::uint8_t>(red);
      colour.green = static_cast<std::uint8_t>(green);
      colour.blue = static_cast<std::uint8_t>(blue);
      image.WritePixel(x, y, colour);
    }
  }
}

// Both options may be left out, and the card is then 24 bits at 320x240.
int TestCard(const Invocation& call) {
  std::int32_t bits = 24;
  std::int32_t width = 320;
  std::int32_t height = 240;
  // NumberOf only keeps the value within 1..32; SetColorDepth below refuses the depths in between,
  // such as 2 or 12, as a usage error.
  if (call.Has("--bits") && !NumberOf(call, "--bits", 1, 32, bits)) return kUsage;
  if (call.Has("--size")) {
    std::vector<std::int32_t> size;
    // The size is written WIDTHxHEIGHT, so the separator is 'x', and each side is 1 to 65535.
    if (!NumbersOf(call, "--size", 2, 'x', 1, 65535, size)) return kUsage;
    width = size[0];
    height = size[1];
  }
  BmpImage image;
  if (!image.SetColorDepth(bits)) {
    return Fail(call, kUsage, "--bits must be 1, 4, 8, 16, 24 or 32");
  }
  if (!image.SetDimensions(width, height)) {
    // A size that passed parsing can still be refused by the image, which counts as a failure
    // rather than a usage error.
    return Fail(call, kFailed, "cannot make a %dx%d image", width, height);
  }
  PaintTestCard(image);
  return Save(call, image, call.Positional(0));
}

// One file: its fields, or the reason it has none; true when it is a BMP
// file whose headers could be shown.
bool InfoOf(const Invocation& call, const std::string& path, bool several) {
  // A pipe is read once, into a file all three looks below can read.
  quarvel::host::StagedInput staged;
  std::string error;
  if (!staged.Open(path, error)) {
    Fail(call, kFailed, "%s: %s", path.c_str(), error.c_str());
    return false;
  }
  const std::string& readable = staged.Path();
  // Only the headers are checked here; info loads no pixels.
  const quarvel::LoadReport report = quarvel::CheckBmpFile(std::filesystem::u8path(readable));
  const quarvel::LoadStatus status = report.status;
  // Not a BMP file at all, or too short to have both headers: nothing to show.
  if (status == quarvel::LoadStatus::kCannotOpen || status == quarvel::LoadStatus::kNotBmp ||
      status == quarvel::LoadStatus::kHeaderCutShort) {
    Fail(call, kFailed, "%s: %s", path.c_str(), quarvel::DescribeLoad(report).c_str());
    return false;
  }
  // With several files, each block starts with the file's name and its fields are indented by two
  // spaces.
  if (several) std::printf("%s:\n", path.c_str());
  const quarvel::BmpFileHeader file = quarvel::ReadFileHeaderOf(readable.c_str());
  const quarvel::BmpInfoHeader info = quarvel::ReadInfoHeaderOf(readable.c_str());
  const char* indent = several ? "  " : "";
  for (const quarvel::FileHeaderField& field : quarvel::kFileHeaderFields) {
    // bfType is printed in hexadecimal, and every other file-header field as a signed 64-bit
    // number through its field table.
    if (field.unsigned16 == &quarvel::BmpFileHeader::bfType) {
      std::printf("%s%s: 0x%04X\n", indent, field.name, static_cast<unsigned>(file.bfType));
    } else {
      std::printf("%s%s: %" PRId64 "\n", indent, field.name, field.Value(file));
    }
  }
  // An OS/2 1.x header is laid out otherwise: its fields read as a 40-byte
  // header would be made up.
  if (info.biSize == quarvel::kOs2CoreHeaderSize) {
    std::printf("%sbiSize: %" PRIu32 "\n", indent, info.biSize);
    std::printf(
        "%sinfoHeader: OS/2 1.x (12 bytes; its fields are laid out otherwise and not shown)\n",
        indent);
  } else {
    for (const quarvel::InfoHeaderField& field : quarvel::kInfoHeaderFields) {
      std::printf("%s%s: %" PRId64 "\n", indent, field.name, field.Value(info));
    }
    std::printf("%scolorDepth: %d\n", indent, static_cast<int>(info.biBitCount));
    std::printf("%sinfoHeader: %s (%" PRIu32 " bytes)\n", indent,
                quarvel::InfoHeaderName(info.biSize), info.biSize);
    std::printf("%scompression: %s\n", indent,
                quarvel::CompressionName(info.biCompression, info.biSize));
  }
  // The default reader loaded it, so the answer is "yes", with the cause in brackets when the file
  // is incomplete.
  if (report.Loaded()) {
    std::printf("%sloadable: yes%s%s%s\n", indent, report.Complete() ? "" : " (",
                report.Complete() ? "" : quarvel::DescribeLoad(report).c_str(),
                report.Complete() ? "" : ")");
    // The 16-bit warning is given only when the default reader loaded the file, and its masks come
    // from the report.
    if (quarvel::DefaultSixteenBitChangesColours(report)) {
      std::printf("%swarning: masks 0x%04" PRIX32 ", 0x%04" PRIX32 ", 0x%04" PRIX32
                  " are neither 5-5-5 nor 5-6-5: the default reader keeps the top five bits of "
                  "each and changes the colours; every-variant reading scales them\n",
                  indent, report.redMask, report.greenMask, report.blueMask);
    }
    return true;
  }
  quarvel::LoadOptions options;
  options.everyVariant = true;
  // A file that the default reader refuses is checked again with every-variant reading, to tell
  // whether and why the other commands could still read it.
  const quarvel::LoadReport every = quarvel::CheckBmpFile(std::filesystem::u8path(path), options);
  if (every.Loaded()) {
    const std::string what = quarvel::DescribeVariants(every);
    // When DescribeVariants has nothing to name, the default reader's cause is shown instead.
    std::printf("%sloadable: with every-variant reading (%s)\n", indent,
                what.empty() ? quarvel::DescribeLoad(report).c_str() : what.c_str());
  } else {
    std::printf("%sloadable: no (%s)\n", indent, quarvel::DescribeLoad(report).c_str());
  }
  // A file whose headers were shown counts as a success even when no reader can load it.
  return true;
}

int Info(const Invocation& call) {
  // Every file is reported in turn, even after one fails, and the status becomes 1 if any did.
  const std::vector<std::string>& files = call.line.Positional();
  int status = kOk;
  for (const std::string& path : files) {
    if (!InfoOf(call, path, files.size() > 1)) status = kFailed;
  }
  return status;
}

int Rescale(const Invocation& call) {
  const std::string mode = call.Value("--mode");
  // Exactly one character from P, W, H or F, in either case, is accepted and passed on to
  // RescaleImage as it is.
  if (mode.size() != 1 || std::string("PWHFpwhf").find(mode[0]) == std::string::npos) {
    return Fail(call, kUsage, "--mode must be P, W, H or F, not '%s'", mode.c_str());
  }
  std::int32_t size = 0;
  // The size must be at least 1; the upper bound is the largest signed 32-bit value.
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
  // NumberOf keeps bits within 1..32; IsSupportedDepth then narrows it to 1, 4, 8, 16, 24 or 32.
  if (!quarvel::IsSupportedDepth(bits)) {
    return Fail(call, kUsage, "--bits must be 1, 4, 8, 16, 24 or 32");
  }
  const bool gray = call.Has("--gray");
  // Grey palettes go only with indexed depths, so --gray with 16, 24 or 32 is a usage error, found
  // before any file is read.
  if (gray && !quarvel::IsIndexedDepth(bits)) {
    return Fail(call, kUsage, "--gray needs --bits 1, 4 or 8");
  }
  BmpImage image;
  if (!Load(call, call.Positional(0), image)) return kFailed;
  // bits is already known to be a supported depth by the time SetColorDepth is reached, and the
  // grey palette is filled only after the depth is set.
  image.SetColorDepth(bits);
  if (gray) image.FillGrayPalette();
  return Save(call, image, call.Positional(1));
}

int Paste(const Invocation& call) {
  // The rectangle corners and the paste point take the whole signed 32-bit range, because
  // CopyRegion clips them to both images.
  constexpr long kLow = -2147483647L - 1;
  constexpr long kHigh = 2147483647L;
  std::vector<std::int32_t> rect;
  std::vector<std::int32_t> at;
  std::vector<std::int32_t> colour;
  // --transparent is parsed only when it is given, with each channel 0 to 255, so an empty colour
  // later means a plain copy.
  if (!NumbersOf(call, "--rect", 4, ',', kLow, kHigh, rect) ||
      !NumbersOf(call, "--at", 2, ',', kLow, kHigh, at) ||
      (call.Has("--transparent") && !NumbersOf(call, "--transparent", 3, ',', 0, 255, colour))) {
    return kUsage;
  }
  BmpImage source;
  BmpImage target;
  // Both files are loaded before anything is written, and only the target is saved, so OUT keeps
  // DST's depth.
  if (!Load(call, call.Positional(0), source) || !Load(call, call.Positional(1), target)) {
    return kFailed;
  }
  if (colour.empty()) {
    quarvel::CopyRegion(source, rect[0], rect[1], rect[2], rect[3], target, at[0], at[1]);
  } else {
    // The option is read as R,G,B and the values go into Pixel in reverse order, with alpha 0.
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
  // 54546084 dots per inch is about 2147483622 pixels per metre (dots / 0.0254), just under
  // 2147483647. A value of 0 is allowed and stores an unset resolution.
  if (!NumbersOf(call, "--dpi", 2, ',', 0, kMaxDpi, dpi)) return kUsage;
  BmpImage image;
  if (!Load(call, call.Positional(0), image)) return kFailed;
  image.SetResolutionDpi(dpi[0], dpi[1]);
  return Save(call, image, call.Positional(1));
}

// The depth convert writes by default: the file's own when the writer keeps
// it whole, else 32 bits for a file with alpha and 24 for one without.
std::int32_t ConvertedDepth(const BmpImage& image, const quarvel::LoadReport& report) {
  // A file counts as having alpha when its report carries a non-zero alpha mask.
  const bool alpha = report.alphaMask != 0;
  // The writer's 5-6-5 holds 5-5-5 and 5-6-5 words whole.
  const bool sixteenBitKept =
      report.bitCount != 16 || !quarvel::DefaultSixteenBitChangesColours(report);
  // Examples: 8 bits without alpha stays 8; 16 bits with masks that are neither 5-5-5 nor 5-6-5
  // becomes 24; 16 bits with an alpha mask becomes 32.
  if (!alpha && sixteenBitKept) return image.ColorDepth();
  if (alpha && image.ColorDepth() == 32) return 32;
  return alpha ? 32 : 24;
}

int Convert(const Invocation& call) {
  std::int32_t bits = 0;
  // bits stays 0 when --bits is absent, and ConvertedDepth then fills it in; a value that was
  // given is at least 1.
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
    // Only a file without an alpha mask has every alpha set to 255, column by column, each column
    // holding Height() pixels; a file with alpha keeps the values it loaded with.
    for (std::int32_t x = 0; x < image.Width(); ++x) {
      Pixel* column = image.Column(x);
      for (std::int32_t y = 0; y < image.Height(); ++y) column[y].alpha = 255;
    }
  }
  // The same depth keeps the file's palette.
  if (bits != image.ColorDepth()) image.SetColorDepth(bits);
  return Save(call, image, call.Positional(1));
}

// The table lists the commands in the order the general help prints them, and main finds a command
// here by exact name. An option whose third field is true is one that the run function reads
// without first checking Has.
const Command kCommands[] = {
    {"testcard",
     "write a colourful test card at any depth",
     "Usage: bmptool testcard OUT [--bits 1|4|8|16|24|32] [--size WIDTHxHEIGHT]\n"
     "Writes a colourful test card (default 24 bits, 320x240).\n",
     {{"OUT"}, false, {{"--bits", "BITS", false}, {"--size", "WIDTHxHEIGHT", false}}},
     TestCard},
    {"info",
     "show a file's two headers and its colour depth",
     "Usage: bmptool info FILE...\n"
     "Prints each file's header fields, one a line (the compression and the kind\n"
     "of information header by name), its colour depth, and whether it loads:\n"
     "\"loadable: yes\", \"loadable: with every-variant reading\" and what that\n"
     "needs, or \"loadable: no\" with the cause, and warns when the default 16-bit\n"
     "decode changes the colours. The pixels are not loaded. Exits 1 when a FILE\n"
     "cannot be opened, is not a BMP file or is shorter than its headers. The\n"
     "other commands read every variant.\n",
     {{"FILE"}, true, {}},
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
     "at DST's depth. With --transparent, pixels of that colour are not copied.\n",
     {{"SRC", "DST", "OUT"},
      false,
      {{"--rect", "LEFT,RIGHT,TOP,BOTTOM", true},
       {"--at", "X,Y", true},
       {"--transparent", "R,G,B", false}}},
     Paste},
    {"dpi",
     "set the resolution in dots per inch",
     "Usage: bmptool dpi IN OUT --dpi X,Y\n"
     "Writes IN with a horizontal resolution of X and a vertical one of Y dots per\n"
     "inch (stored in pixels per metre; 0 means unset).\n",
     {{"IN", "OUT"}, false, {{"--dpi", "X,Y", true}}},
     Dpi},
};

// Lists the commands in table order after the shared rules, on standard output for --help and on
// standard error after a usage error.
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
  // The parse result is acted on only after the help and version checks, so those answers come
  // first whenever the parser recorded them.
  const bool parsed = line.Parse(args, command.rules, error);
  // Built before the checks so that Fail can name the command even for a parse error.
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
  // The global help and version are recognised only as the first argument; after a command name
  // they go to that command's parser.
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
  // An unknown name is a usage error, exit 2, with the list of commands on standard error.
  std::fprintf(stderr, "bmptool: unknown command %s\n", name.c_str());
  PrintUsage(stderr);
  return kUsage;
}
