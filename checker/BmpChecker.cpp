#include "checker/BmpChecker.h"

#include <quarvel/BmpImage.h>

#include "checker/CheckerPattern.h"
#include "checker/CheckerStream.h"
#include "platform/FileAccess.h"
#include "platform/PathConversion.h"

extern "C" std::int32_t BMPCHECKER_CALL BMPChecker(const char16_t* inputPath,
                                                   const char16_t* outputPath) {
  const auto input = quarvel::ToMultibytePath(inputPath);
  const auto output = quarvel::ToMultibytePath(outputPath);
  // Hosts rely on exactly two results, so a failed save is not reported here.
  if (!quarvel::SameFile(input.get(), output.get())) {
    // The usual case: a stream, in memory that does not grow with the image.
    return quarvel::StreamCheckerFile(input.get(), output.get()) ? BMPCHECKER_WRITE_ATTEMPTED
                                                                 : BMPCHECKER_INPUT_NOT_READ;
  }
  // Painting a file over itself: the whole input is read before the output,
  // the same file, is emptied.
  quarvel::BmpImage image;
  if (!image.LoadFile(input.get())) {
    return BMPCHECKER_INPUT_NOT_READ;
  }
  quarvel::PaintCheckerPattern(image);
  image.SaveFile(output.get());
  return BMPCHECKER_WRITE_ATTEMPTED;
}
