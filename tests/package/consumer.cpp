// Builds against the installed package through its one umbrella header and
// only <prefix>/include, round-trips a file, and, given the corpus folder,
// checks the pixel buffers against PixelAt on every file the library loads:
// each format, rows padded past their end, and back in.
#include <quarvel/quarvel.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using quarvel::BmpImage;
using quarvel::Pixel;
using quarvel::PixelFormat;

constexpr PixelFormat kFormats[] = {PixelFormat::kGray8, PixelFormat::kRgb8, PixelFormat::kBgr8,
                                    PixelFormat::kRgba8, PixelFormat::kBgra8};

// The bytes a pixel must have in `format`, written independently of the
// library: grey as Pillow's "L", alpha from 32-bit images only.
void Expected(const BmpImage& image, Pixel p, PixelFormat format, std::uint8_t* out) {
  const std::uint8_t alpha = image.ColorDepth() == 32 ? p.alpha : 255;
  switch (format) {
    case PixelFormat::kGray8:
      out[0] = static_cast<std::uint8_t>(
          (19595u * p.red + 38470u * p.green + 7471u * p.blue + 32768u) >> 16);
      break;
    case PixelFormat::kRgb8:
      out[0] = p.red, out[1] = p.green, out[2] = p.blue;
      break;
    case PixelFormat::kBgr8:
      out[0] = p.blue, out[1] = p.green, out[2] = p.red;
      break;
    case PixelFormat::kRgba8:
      out[0] = p.red, out[1] = p.green, out[2] = p.blue, out[3] = alpha;
      break;
    case PixelFormat::kBgra8:
      out[0] = p.blue, out[1] = p.green, out[2] = p.red, out[3] = alpha;
      break;
  }
}

// False, with the reason printed, when a buffer differs from PixelAt or a
// pad byte was touched or the import does not give the pixels back.
bool CheckBuffers(const BmpImage& image, const std::string& name) {
  const std::size_t width = static_cast<std::size_t>(image.Width());
  const std::size_t height = static_cast<std::size_t>(image.Height());
  for (PixelFormat format : kFormats) {
    const std::size_t bytes = quarvel::PixelFormatBytes(format);
    const std::size_t stride = width * bytes + 5;
    std::vector<std::uint8_t> buffer(stride * height, 0xA5);
    if (!quarvel::ExportPixels(image, format, buffer.data(), stride)) {
      std::fprintf(stderr, "%s: export %zu-byte format refused\n", name.c_str(), bytes);
      return false;
    }
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = buffer.data() + y * stride;
      for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t want[4];
        Expected(image, image.PixelAt(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)),
                 format, want);
        for (std::size_t b = 0; b < bytes; ++b) {
          if (row[x * bytes + b] != want[b]) {
            std::fprintf(stderr, "%s: format %d differs at %zu,%zu\n", name.c_str(),
                         static_cast<int>(format), x, y);
            return false;
          }
        }
      }
      for (std::size_t pad = width * bytes; pad < stride; ++pad) {
        if (row[pad] != 0xA5) {
          std::fprintf(stderr, "%s: export wrote past a row\n", name.c_str());
          return false;
        }
      }
    }
    BmpImage imported;
    std::vector<std::uint8_t> again(buffer.size(), 0xA5);
    if (!quarvel::ImportPixels(imported, image.Width(), image.Height(), format, buffer.data(),
                               stride) ||
        !quarvel::ExportPixels(imported, format, again.data(), stride) || again != buffer) {
      std::fprintf(stderr, "%s: format %d does not round-trip\n", name.c_str(),
                   static_cast<int>(format));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  BmpImage image;
  image.SetDimensions(3, 2);
  image.PixelAt(2, 1) = Pixel{1, 2, 3, 0};
  BmpImage copy;
  copy.SetDimensions(3, 2);
  quarvel::CopyRegion(image, 0, 2, 0, 1, copy, 0, 0);
  if (!copy.SaveFile(argv[1])) return 1;
  BmpImage loaded;
  if (!loaded.LoadFile(argv[1]) || loaded.ReadPixel(2, 1) != Pixel{1, 2, 3, 0}) return 1;
  if (!quarvel::RescaleImage(loaded, 'P', 200) || loaded.Width() != 6 || loaded.Height() != 4)
    return 1;
  if (!CheckBuffers(loaded, argv[1])) return 1;
  std::printf("consumer %s: depth %d, rescaled to %dx%d\n", QUARVEL_VERSION,
              quarvel::ColorDepthOf(argv[1]), loaded.Width(), loaded.Height());

  if (argc == 3) {
    // Every file of the corpus that loads, read as widely as the library can.
    int checked = 0;
    std::error_code problem;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2], problem)) {
      if (entry.path().extension() != ".bmp") continue;
      BmpImage file;
      quarvel::LoadReport report;
      quarvel::LoadOptions everyVariant;
      everyVariant.everyVariant = true;
      if (!file.LoadFile(entry.path(), report, everyVariant)) continue;
      if (!CheckBuffers(file, entry.path().string())) return 1;
      ++checked;
    }
    if (checked == 0) {
      std::fprintf(stderr, "no corpus file loaded from %s\n", argv[2]);
      return 1;
    }
    std::printf("consumer: pixel buffers equal PixelAt on %d corpus files\n", checked);
  }
  return 0;
}
