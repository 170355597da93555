/*
 * Turns a LoadReport into words for people. LoadStatusText gives one fixed phrase per status.
 * DescribeLoad builds a fuller cause from the report's fields, falling back to that phrase.
 * DescribeVariants lists the report's variant flags, and DefaultSixteenBitChangesColours checks a
 * 16-bit file's masks against two fixed sets.
 */
#include <quarvel/LoadStatus.h>

#include <cerrno>
#include <cstring>

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>

#include "image/CheckedMath.h"

namespace quarvel {
namespace {

std::string Number(std::int64_t value) {
  return std::to_string(value);
}

std::string CompressionCause(const LoadReport& report) {
  switch (report.compression) {
    // These four codes fall through to the message built from the compression's name below the
    // switch.
    case kCompressionRle8:
    case kCompressionRle4:
    case kCompressionJpeg:
    case kCompressionPng:
      break;
    case kCompressionBitfields:
      // OS/2 2.x headers give 3 a meaning of their own.
      if (report.infoHeaderSize == kOs2HeaderSize) break;
      // This message is reached only when bit fields come with a header that is not OS/2 2.x in
      // size.
      return "bit fields at " + Number(report.bitCount) +
             " bits are not supported (only at 16 bits)";
    case kCompressionAlphaBitfields:
      return "alpha bit fields are not supported";
    default:
      return "compression " + Number(report.compression) + " is not supported";
  }
  return std::string(CompressionName(report.compression, report.infoHeaderSize)) +
         " compression is not supported";
}

std::string SystemError(int error) {
  // strerror says "Is a directory"; as a cause after a colon it reads better
  // in lower case.
  if (error == EISDIR) return "is a directory";
  // When no error number was recorded, the generic open failure is used in place of strerror's
  // text.
  if (error == 0) return "cannot be opened";
  return std::strerror(error);
}

}  // namespace

const char* LoadStatusText(LoadStatus status) {
  switch (status) {
    case LoadStatus::kLoaded:
      return "loaded";
    case LoadStatus::kCannotOpen:
      return "cannot be opened";
    case LoadStatus::kNotBmp:
      return "not a BMP file";
    case LoadStatus::kHeaderCutShort:
      return "the header is cut short";
    case LoadStatus::kHeaderSizeNotSupported:
      return "this information header size is not supported";
    case LoadStatus::kTopDown:
      return "top-down rows (negative height) are not supported";
    case LoadStatus::kCompressionNotSupported:
      return "this compression is not supported";
    case LoadStatus::kDepthNotSupported:
      return "this colour depth is not supported";
    case LoadStatus::kSizeNotPositive:
      return "the width or height is not positive";
    case LoadStatus::kOverLimit:
      return "the image is over the size limit";
    case LoadStatus::kOutOfMemory:
      return "out of memory";
    case LoadStatus::kMasksNotSupported:
      return "these bit-field masks are not supported";
  }
  // This is reached only for a value outside the listed enumerators.
  return "unknown status";
}

std::string DescribeLoad(const LoadReport& report) {
  const std::string size = Number(report.width) + " x " + Number(report.height);
  switch (report.status) {
    case LoadStatus::kLoaded: {
      // An incomplete load lists the rows, then any palette entries and masks that fell short. For
      // example: "the file ends after 12 of 64 rows and 200 of 256 palette entries".
      if (report.Complete()) return "complete";
      std::string text = "the file ends after " + Number(report.rowsRead) + " of " +
                         Number(report.Rows()) + " rows";
      if (report.paletteEntriesRead < report.paletteEntries) {
        text += " and " + Number(report.paletteEntriesRead) + " of " +
                Number(report.paletteEntries) + " palette entries";
      }
      if (report.maskWordsRead < report.maskWords) {
        text += " and " + Number(report.maskWordsRead) + " of " + Number(report.maskWords) +
                " bit-field masks";
      }
      return text;
    }
    case LoadStatus::kCannotOpen:
      return SystemError(report.systemError);
    case LoadStatus::kNotBmp:
      // There are three cases: no bytes at all; two or more bytes with the wrong signature; and
      // otherwise an input shorter than a file header, whose signature may be right.
      if (report.bytesRead == 0) return "not a BMP file (the file is empty)";
      if (report.bytesRead >= 2 && report.signature != kBmpSignature) {
        return "not a BMP file (no BM signature)";
      }
      return "not a BMP file (" + Number(report.bytesRead) +
             (report.bytesRead == 1 ? " byte" : " bytes") + ", shorter than a file header)";
    case LoadStatus::kHeaderCutShort:
      return "the header is cut short: the file ends after " + Number(report.bytesRead) +
             " of its " + Number(kHeadersSize) + " header bytes";
    case LoadStatus::kHeaderSizeNotSupported:
      if (report.infoHeaderSize == kOs2CoreHeaderSize) {
        return "OS/2 1.x files (12-byte information header) are not supported";
      }
      return "OS/2 2.x files with a " + Number(report.infoHeaderSize) +
             "-byte information header are not supported";
    case LoadStatus::kTopDown:
      return LoadStatusText(report.status);
    case LoadStatus::kCompressionNotSupported:
      return CompressionCause(report);
    case LoadStatus::kDepthNotSupported:
      return Number(report.bitCount) +
             " bits per pixel are not supported (1, 4, 8, 16, 24 and 32 are)";
    case LoadStatus::kSizeNotPositive:
      return "the header declares " + size + " pixels; width and height must be positive";
    case LoadStatus::kOverLimit:
      // Two different limits lead to the same status: the pixel count, checked first, and the row
      // width in bits. For example, 30000 x 30000 is 900000000 pixels, which is over 268435456.
      if (PixelCount(report.width, report.height) > kMaxPixelCount) {
        return "the header declares " + size + " pixels, over the limit of " +
               Number(kMaxPixelCount);
      }
      return "the header declares rows of " + Number(report.width) + " pixels at " +
             Number(report.bitCount) + " bits, over 2^31 - 1 bits a row";
    case LoadStatus::kOutOfMemory:
      return "out of memory for " + size + " pixels";
    case LoadStatus::kMasksNotSupported:
      return "bit-field masks that overlap or are not contiguous are not supported";
  }
  // This is reached only for a status the switch does not list.
  return LoadStatusText(report.status);
}

std::string DescribeVariants(const LoadReport& report) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    // A separator goes before every part except the first. With no flags set, the result is an
    // empty string.
    if (!text.empty()) text += ", ";
    text += part;
  };
  // The header part depends on the recorded header size: the 12-byte core size is named 1.x, and
  // any other size is given in bytes.
  if ((report.variants & kVariantOs2Header) != 0) {
    add(report.infoHeaderSize == kOs2CoreHeaderSize
            ? std::string("OS/2 1.x header")
            : "OS/2 2.x header of " + Number(report.infoHeaderSize) + " bytes");
  }
  if ((report.variants & kVariantRle) != 0) {
    add(std::string(CompressionName(report.compression, report.infoHeaderSize)) + " compression");
  }
  if ((report.variants & kVariantBitFields) != 0) {
    // A non-zero alpha mask picks the alpha wording. Either way, the text carries the bit count.
    add(report.alphaMask != 0 ? "alpha bit fields at " + Number(report.bitCount) + " bits"
                              : "bit fields at " + Number(report.bitCount) + " bits");
  }
  if ((report.variants & kVariantTopDown) != 0) add("top-down rows");
  return text;
}

bool DefaultSixteenBitChangesColours(const LoadReport& report) {
  // A file that is not 16-bit is never reported.
  if (report.bitCount != 16) return false;
  const bool fiveFiveFive =
      report.redMask == 0x7C00 && report.greenMask == 0x03E0 && report.blueMask == 0x001F;
  const bool fiveSixFive =
      report.redMask == 0xF800 && report.greenMask == 0x07E0 && report.blueMask == 0x001F;
  // The result is true only when the three masks equal neither of the two sets checked above. For
  // example, red 0xF800, green 0x07E0 and blue 0x001F give false.
  return !fiveFiveFive && !fiveSixFive;
}

}  // namespace quarvel
