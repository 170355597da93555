// Inputs the reader refuses, one for each cause it names, with the words
// for each: shared by the library's tests and the programs' tests.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include <quarvel/LoadStatus.h>

#include "tests/TestSupport.h"

namespace quarvel {
namespace test {

struct RefusedCase {
  const char* name;
  Bytes bytes;
  LoadStatus status;
  const char* cause;  // the description, exactly
};

inline Bytes WithFields(void (*change)(HeaderFields&)) {
  HeaderFields fields;
  change(fields);
  return Headers(fields).Get();
}

inline Bytes FirstBytes(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

// An OS/2 1.x file: a 12-byte core header (16-bit sides, planes and depth)
// and 3-byte palette entries.
inline Bytes Os2CoreFile() {
  ByteWriter out;
  out.U16(0x4D42).U32(26 + 6 + 4).U16(0).U16(0).U32(26 + 6);
  out.U32(12).U16(2).U16(2).U16(1).U16(1);
  out.Append({0, 0, 0, 255, 255, 255}).Append({0x40, 0, 0, 0, 0x80, 0, 0, 0});
  return out.Get();
}

inline std::vector<RefusedCase> RefusedCases() {
  return {
      {"empty file", {}, LoadStatus::kNotBmp, "not a BMP file (the file is empty)"},
      {"PNG file",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
       LoadStatus::kNotBmp,
       "not a BMP file (no BM signature)"},
      {"text file", Bytes(std::begin("hello, world\n"), std::end("hello, world\n") - 1),
       LoadStatus::kNotBmp, "not a BMP file (no BM signature)"},
      {"ten bytes",
       {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0},
       LoadStatus::kNotBmp,
       "not a BMP file (10 bytes, shorter than a file header)"},
      {"header cut at 30 bytes", FirstBytes(Headers(HeaderFields{}).Get(), 30),
       LoadStatus::kHeaderCutShort,
       "the header is cut short: the file ends after 30 of its 54 header bytes"},
      {"OS/2 1.x", Os2CoreFile(), LoadStatus::kHeaderSizeNotSupported,
       "OS/2 1.x files (12-byte information header) are not supported"},
      {"top-down", WithFields([](HeaderFields& f) { f.height = -1; }), LoadStatus::kTopDown,
       "top-down rows (negative height) are not supported"},
      {"RLE8", WithFields([](HeaderFields& f) {
         f.bitCount = 8;
         f.compression = 1;
       }),
       LoadStatus::kCompressionNotSupported, "RLE8 compression is not supported"},
      {"RLE4", WithFields([](HeaderFields& f) {
         f.bitCount = 4;
         f.compression = 2;
       }),
       LoadStatus::kCompressionNotSupported, "RLE4 compression is not supported"},
      {"bit fields at 32 bits", WithFields([](HeaderFields& f) {
         f.bitCount = 32;
         f.compression = 3;
       }),
       LoadStatus::kCompressionNotSupported,
       "bit fields at 32 bits are not supported (only at 16 bits)"},
      {"JPEG", WithFields([](HeaderFields& f) { f.compression = 4; }),
       LoadStatus::kCompressionNotSupported, "JPEG compression is not supported"},
      {"PNG inside", WithFields([](HeaderFields& f) { f.compression = 5; }),
       LoadStatus::kCompressionNotSupported, "PNG compression is not supported"},
      {"OS/2 RLE24", WithFields([](HeaderFields& f) {
         f.infoSize = 64;
         f.compression = 4;
       }),
       LoadStatus::kCompressionNotSupported, "RLE24 (OS/2) compression is not supported"},
      {"compression 9", WithFields([](HeaderFields& f) { f.compression = 9; }),
       LoadStatus::kCompressionNotSupported, "compression 9 is not supported"},
      {"2 bits", WithFields([](HeaderFields& f) { f.bitCount = 2; }),
       LoadStatus::kDepthNotSupported,
       "2 bits per pixel are not supported (1, 4, 8, 16, 24 and 32 are)"},
      {"width 0", WithFields([](HeaderFields& f) { f.width = 0; }), LoadStatus::kSizeNotPositive,
       "the header declares 0 x 1 pixels; width and height must be positive"},
      {"negative width", WithFields([](HeaderFields& f) { f.width = -5; }),
       LoadStatus::kSizeNotPositive,
       "the header declares -5 x 1 pixels; width and height must be positive"},
      {"30000 x 30000", WithFields([](HeaderFields& f) {
         f.width = 30000;
         f.height = 30000;
       }),
       LoadStatus::kOverLimit,
       "the header declares 30000 x 30000 pixels, over the limit of 268435456"},
      {"row over 32 bits", WithFields([](HeaderFields& f) {
         f.width = 134217728;
         f.bitCount = 32;
       }),
       LoadStatus::kOverLimit,
       "the header declares rows of 134217728 pixels at 32 bits, over 2^31 - 1 bits a row"},
  };
}

}  // namespace test
}  // namespace quarvel
