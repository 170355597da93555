// Builds against the installed headers and library, then round-trips a file.
#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>
#include <quarvel/HeaderQueries.h>
#include <quarvel/LoadStatus.h>
#include <quarvel/PixelBuffers.h>
#include <quarvel/RegionCopy.h>
#include <quarvel/Rescale.h>

#include <cstdio>

// The headers' own form, <image/...>, keeps working for older code.
#include <quarvel/BmpImage.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  quarvel::BmpImage image;
  image.SetDimensions(3, 2);
  image.PixelAt(2, 1) = quarvel::Pixel{1, 2, 3, 0};
  quarvel::BmpImage copy;
  copy.SetDimensions(3, 2);
  quarvel::CopyRegion(image, 0, 2, 0, 1, copy, 0, 0);
  if (!copy.SaveFile(argv[1])) return 1;
  quarvel::BmpImage loaded;
  if (!loaded.LoadFile(argv[1]) || loaded.ReadPixel(2, 1) != quarvel::Pixel{1, 2, 3, 0}) return 1;
  if (!quarvel::RescaleImage(loaded, 'P', 200) || loaded.Width() != 6 || loaded.Height() != 4)
    return 1;
  // Out to a row-major buffer and back.
  unsigned char rgb[6 * 4 * 3];
  quarvel::BmpImage imported;
  if (!quarvel::ExportPixels(loaded, quarvel::PixelFormat::kRgb8, rgb, 6 * 3) ||
      !quarvel::ImportPixels(imported, 6, 4, quarvel::PixelFormat::kRgb8, rgb, 6 * 3) ||
      imported.ReadPixel(5, 3) != loaded.ReadPixel(5, 3))
    return 1;
  std::printf("consumer: depth %d, rescaled to %dx%d\n", quarvel::ColorDepthOf(argv[1]),
              loaded.Width(), loaded.Height());
  return 0;
}
