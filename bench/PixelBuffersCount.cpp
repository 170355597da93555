// One ExportPixels, ImportPixels or memcpy of a 4096 x 4096 buffer, for an
// instruction count under callgrind (bench/pixel-buffers-callgrind.sh): the
// work sits in Measured(), which the script counts alone, so the set-up
// (filling the image and the buffer) is left out.
//
//   pixel_buffers_count export|import|memcpy gray8|rgb8|bgr8|rgba8|bgra8
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/PixelBuffers.h>

#include "bench/BenchImages.h"

namespace {

using quarvel::BmpImage;
using quarvel::PixelFormat;

constexpr std::int32_t kSide = 4096;

struct Job {
  const char* operation;
  PixelFormat format;
  BmpImage* image;
  std::uint8_t* buffer;
  std::uint8_t* copy;
  std::size_t stride;
};

// Kept out of line so that callgrind can count it by name.
__attribute__((noinline)) bool Measured(const Job& job) {
  if (std::strcmp(job.operation, "export") == 0) {
    return quarvel::ExportPixels(*job.image, job.format, job.buffer, job.stride);
  }
  if (std::strcmp(job.operation, "import") == 0) {
    return quarvel::ImportPixels(*job.image, kSide, kSide, job.format, job.buffer, job.stride);
  }
  std::memcpy(job.copy, job.buffer, job.stride * kSide);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const names[] = {"gray8", "rgb8", "bgr8", "rgba8", "bgra8"};
  int format = -1;
  for (int k = 0; argc == 3 && k < 5; ++k) {
    if (std::strcmp(argv[2], names[k]) == 0) format = k;
  }
  if (format < 0) {
    std::fprintf(stderr, "usage: %s export|import|memcpy gray8|rgb8|bgr8|rgba8|bgra8\n", argv[0]);
    return 2;
  }
  const auto pixelFormat = static_cast<PixelFormat>(format);
  const std::size_t stride = quarvel::PixelFormatBytes(pixelFormat) * kSide;
  BmpImage image;
  image.SetColorDepth(32);
  image.SetDimensions(kSide, kSide);
  quarvel::bench::FillImage(image);
  std::vector<std::uint8_t> buffer(stride * kSide);
  std::vector<std::uint8_t> copy(stride * kSide, 1);
  quarvel::ExportPixels(image, pixelFormat, buffer.data(), stride);
  // The import writes into an image of its own size, as a caller refilling
  // its image would.
  if (std::strcmp(argv[1], "import") == 0) {
    image.SetColorDepth(pixelFormat == PixelFormat::kGray8            ? 8
                        : quarvel::PixelFormatBytes(pixelFormat) == 4 ? 32
                                                                      : 24);
  }
  const Job job{argv[1], pixelFormat, &image, buffer.data(), copy.data(), stride};
  return Measured(job) ? 0 : 1;
}
