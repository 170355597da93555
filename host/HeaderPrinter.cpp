#include "host/HeaderPrinter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <quarvel/HeaderQueries.h>

#include "host/StagedInput.h"

namespace quarvel {
namespace host {

bool GatherHeaderFacts(const std::string& path, HeaderFacts& facts, std::string& error) {
  // A pipe is read once, into a file every look below can read; a regular
  // file is read through the descriptor opened here, never its name again.
  StagedInput staged;
  if (!staged.Open(path, error)) return false;
  const std::string& readable = staged.Path();
  facts.report = CheckBmpFile(std::filesystem::u8path(readable));
  const LoadStatus status = facts.report.status;
  // Not a BMP file at all, or too short to have both headers: nothing to show.
  if (status == LoadStatus::kCannotOpen || status == LoadStatus::kNotBmp ||
      status == LoadStatus::kHeaderCutShort) {
    error = DescribeLoad(facts.report);
    return false;
  }
  facts.file = ReadFileHeaderOf(readable.c_str());
  facts.info = ReadInfoHeaderOf(readable.c_str());
  if (!facts.report.Loaded()) {
    LoadOptions options;
    options.everyVariant = true;
    facts.every = CheckBmpFile(std::filesystem::u8path(readable), options);
  }
  return true;
}

void PrintHeaderFields(const HeaderFacts& facts, const char* indent) {
  const BmpFileHeader& file = facts.file;
  const BmpInfoHeader& info = facts.info;
  const LoadReport& report = facts.report;
  for (const FileHeaderField& field : kFileHeaderFields) {
    if (field.unsigned16 == &BmpFileHeader::bfType) {
      std::printf("%s%s: 0x%04X\n", indent, field.name, static_cast<unsigned>(file.bfType));
    } else {
      std::printf("%s%s: %" PRId64 "\n", indent, field.name, field.Value(file));
    }
  }
  // An OS/2 1.x header is laid out otherwise: its fields read as a 40-byte
  // header would be made up.
  if (info.biSize == kOs2CoreHeaderSize) {
    std::printf("%sbiSize: %" PRIu32 "\n", indent, info.biSize);
    std::printf(
        "%sinfoHeader: OS/2 1.x (12 bytes; its fields are laid out otherwise and not shown)\n",
        indent);
  } else {
    for (const InfoHeaderField& field : kInfoHeaderFields) {
      std::printf("%s%s: %" PRId64 "\n", indent, field.name, field.Value(info));
    }
    std::printf("%scolorDepth: %d\n", indent, static_cast<int>(info.biBitCount));
    std::printf("%sinfoHeader: %s (%" PRIu32 " bytes)\n", indent, InfoHeaderName(info.biSize),
                info.biSize);
    std::printf("%scompression: %s\n", indent, CompressionName(info.biCompression, info.biSize));
  }
  if (report.Loaded()) {
    std::printf("%sloadable: yes%s%s%s\n", indent, report.Complete() ? "" : " (",
                report.Complete() ? "" : DescribeLoad(report).c_str(),
                report.Complete() ? "" : ")");
    if (DefaultSixteenBitChangesColours(report)) {
      std::printf("%swarning: masks 0x%04" PRIX32 ", 0x%04" PRIX32 ", 0x%04" PRIX32
                  " are neither 5-5-5 nor 5-6-5: the default reader keeps the top five bits of "
                  "each and changes the colours; every-variant reading scales them\n",
                  indent, report.redMask, report.greenMask, report.blueMask);
    }
    return;
  }
  if (facts.every.Loaded()) {
    const std::string what = DescribeVariants(facts.every);
    std::printf("%sloadable: with every-variant reading (%s)\n", indent,
                what.empty() ? DescribeLoad(report).c_str() : what.c_str());
  } else {
    std::printf("%sloadable: no (%s)\n", indent, DescribeLoad(report).c_str());
  }
}

void PrintHeaderLine(const std::string& name, const HeaderFacts& facts) {
  // A file the default reader refuses is shown as every-variant reading takes
  // its header: an OS/2 1.x header's fields are 16 bits wide.
  const LoadReport& shown = facts.report.Loaded() ? facts.report : facts.every;
  std::string compression = CompressionName(shown.compression, shown.infoHeaderSize);
  compression.erase(std::min(compression.find(" ("), compression.size()));
  std::replace(compression.begin(), compression.end(), ' ', '-');
  const char* load = "unloadable";
  if (facts.report.Loaded()) {
    load = facts.report.Complete() ? "loadable" : "truncated";
  } else if (facts.every.Loaded()) {
    load = "every-variant";
  }
  // In 64 bits: the height of a top-down file may be -2^31.
  const std::int64_t rows = shown.height < 0 ? -std::int64_t{shown.height} : shown.height;
  std::printf("%s BMP %" PRId32 "x%" PRId64 " %" PRId32 "-bit %s %s\n", name.c_str(), shown.width,
              rows, shown.bitCount, compression.c_str(), load);
}

}  // namespace host
}  // namespace quarvel
