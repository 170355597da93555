// The test card bmptool writes: PaintTestCard.
#pragma once

#include <quarvel/BmpImage.h>

namespace quarvel {
namespace host {

// Paints the whole image as a colourful card: hue bars over the top half, a
// grey ramp and primaries below, so every depth shows what its palette does
// to colour. Alpha is 255 throughout.
void PaintTestCard(BmpImage& image);

}  // namespace host
}  // namespace quarvel
