/*
 * Fills each pixel from its column and row alone, column by column through WritePixel, so any size
 * and depth the image accepts gets the same card.
 */
#include "host/TestCard.h"

#include <cstdint>

namespace quarvel {
namespace host {

void PaintTestCard(BmpImage& image) {
  const int width = image.Width();
  const int height = image.Height();
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      Pixel colour{0, 0, 0, 255};
      // For width 320 and x 100, hue is 480: sector 1, rise 224 and fall 31 give (31, 255, 0). Hue
      // stays below 1536 because x < width.
      const int hue = (x * 1536) / width;  // six 256-step sectors
      const int rise = hue % 256;
      const int fall = 255 - rise;
      const int sector = hue / 256;
      const int channels[6][3] = {{255, rise, 0}, {fall, 255, 0}, {0, 255, rise},
                                  {0, fall, 255}, {rise, 0, 255}, {255, 0, fall}};
      int red = channels[sector][0];
      int green = channels[sector][1];
      int blue = channels[sector][2];
      if (y < height / 2) {
        // Fade the bars toward white at the top.
        const int fade = (height / 2 - y) * 255 / (height / 2 > 0 ? height / 2 : 1) / 2;
        // With height 240, fade is 127 at y 0, which takes red 31 to 142, and it falls to 1 by y
        // 119, so the bars lighten at most about halfway.
        red += (255 - red) * fade / 255;
        green += (255 - green) * fade / 255;
        blue += (255 - blue) * fade / 255;
      } else if (y < (3 * height) / 4) {
        red = green = blue = (x * 255) / (width > 1 ? width - 1 : 1);
      } else {
        const int band = (x * 4) / width;
        red = band == 0 || band == 3 ? 255 : 0;
        green = band == 1 || band == 3 ? 255 : 0;
        blue = band == 2 || band == 3 ? 255 : 0;
      }
      colour.red = static_cast<std::uint8_t>(red);
      colour.green = static_cast<std::uint8_t>(green);
      colour.blue = static_cast<std::uint8_t>(blue);
      image.WritePixel(x, y, colour);
    }
  }
}

}  // namespace host
}  // namespace quarvel
