// ImageStorage: the library's way into an image's storage that the public
// interface keeps closed, for readers that store every pixel themselves.
#pragma once

#include <cstdint>

#include <quarvel/BmpImage.h>

namespace quarvel {

class ImageStorage {
 public:
  // A new size without the white fill: the pixels hold whatever the memory
  // held until the caller stores each one. False, image unchanged, as
  // SetDimensions refuses.
  static bool SetDimensionsUnfilled(BmpImage& image, std::int32_t width, std::int32_t height) {
    return image.SetDimensionsUnfilled(width, height);
  }
};

}  // namespace quarvel
