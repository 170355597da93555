// What `bmptool info` shows of a BMP file, read once: HeaderFacts, gathered
// by GatherHeaderFacts, and its two printers, PrintHeaderFields (every
// header field, one a line) and PrintHeaderLine (one line a file, as
// ImageMagick's identify prints).
#pragma once

#include <string>

#include <quarvel/BmpHeaders.h>
#include <quarvel/LoadStatus.h>

namespace quarvel {
namespace host {

// A file's two headers as stored, and how it loads.
struct HeaderFacts {
  BmpFileHeader file;
  BmpInfoHeader info;  // the 40 bytes after the file header, whatever biSize says
  LoadReport report;   // the default reader's
  LoadReport every;    // every-variant reading's; looked at only when the default refuses
};

// Reads `path` (UTF-8, or "-" for standard input) once, pipes included.
// False, with the cause in `error`, when it cannot be read, is not a BMP
// file or is shorter than its headers: then it has nothing to show.
bool GatherHeaderFacts(const std::string& path, HeaderFacts& facts, std::string& error);

// Every header field as "name: value", one a line on standard output, each
// line after `indent`; then the colour depth, the kinds of header and
// compression by name, whether the file loads and how ("loadable: yes", "yes
// (<what is missing>)", "with every-variant reading (<what that needs>)" or
// "no (<cause>)"), and a warning when the default 16-bit decode changes the
// colours.
void PrintHeaderFields(const HeaderFacts& facts, const char* indent);

// One line on standard output, fields apart by single blanks:
//   NAME BMP WIDTHxHEIGHT DEPTH-bit COMPRESSION LOAD
// HEIGHT counts the rows (top-down files too); DEPTH is biBitCount;
// COMPRESSION is the compression's name with blanks as dashes and the
// header kind it belongs to left out ("none", "RLE8", "bit-fields",
// "Huffman-1D"); LOAD is "loadable", "truncated" (loads, but the file ends
// before all it declares), "every-variant" (only every-variant reading takes
// it) or "unloadable". Only NAME may hold blanks.
void PrintHeaderLine(const std::string& name, const HeaderFacts& facts);

}  // namespace host
}  // namespace quarvel
