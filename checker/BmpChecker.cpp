#include "checker/BmpChecker.h"

#include "checker/CheckerPattern.h"
#include "checker/CheckerStream.h"
#include "image/BmpImage.h"
#include "platform/FileAccess.h"
#include "platform/PathConversion.h"

namespace {
constexpr std::int32_t kInputNotRead = 1;
constexpr std::int32_t kSaveAttempted = 999;
}  // namespace

extern "C" std::int32_t BMPChecker(const char16_t* inputPath, const char16_t* outputPath) {
  const auto input = quarvel::ToMultibytePath(inputPath);
  const auto output = quarvel::ToMultibytePath(outputPath);
  // Hosts rely on exactly two results, so a failed save is not reported here.
  if (!quarvel::SameFile(input.get(), output.get())) {
    // The usual case: a stream, in memory that does not grow with the image.
    return quarvel::StreamCheckerFile(input.get(), output.get()) ? kSaveAttempted : kInputNotRead;
  }
  // Painting a file over itself: the whole input is read before the output,
  // the same file, is emptied.
  quarvel::BmpImage image;
  if (!image.LoadFile(input.get())) {
    return kInputNotRead;
  }
  quarvel::PaintCheckerPattern(image);
  image.SaveFile(output.get());
  return kSaveAttempted;
}
