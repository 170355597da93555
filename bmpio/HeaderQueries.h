// A file's headers without loading it. Nothing is validated: fields the file
// does not hold keep their construction values (bfType 0 when the file
// cannot be opened). To learn whether and how the file would load, see
// CheckBmpFile in quarvel/LoadStatus.h.
#pragma once

#include <cstdint>

#include <quarvel/BmpHeaders.h>

namespace quarvel {

BmpFileHeader ReadFileHeaderOf(const char* path);
BmpInfoHeader ReadInfoHeaderOf(const char* path);
std::int32_t ColorDepthOf(const char* path);

}  // namespace quarvel
