// <quarvel/quarvel.h>: the whole library in one include: the image, BMP
// files and their headers, load reports, pixel buffers, rescaling, pixel and
// region copies, the standard palettes and the version. The module's C
// interface is separate, <quarvel/bmpchecker.h>, since it lives in the
// module, not in this library.
#pragma once

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>
#include <quarvel/HeaderQueries.h>
#include <quarvel/LoadStatus.h>
#include <quarvel/PixelBuffers.h>
#include <quarvel/RegionCopy.h>
#include <quarvel/Rescale.h>
#include <quarvel/StandardPalettes.h>
#include <quarvel/version.h>
