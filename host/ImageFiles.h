// How bmptool's commands read and write whole images: LoadImageFile and
// SaveImageFile.
#pragma once

#include <string>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

namespace quarvel {
namespace host {

// Loads `path` (UTF-8, or "-" for standard input) with every-variant
// reading. `report` receives what the load found, also when it refused the
// file; false, with the cause in `error`, when nothing was loaded. A load
// cut short is true: see report.Complete().
bool LoadImageFile(const std::string& path, BmpImage& image, LoadReport& report,
                   std::string& error);

// Writes `image` into a temporary file beside `path` (or "-", standard
// output) that takes its place only once complete, so that a failed write
// costs no existing file. False, with the cause in `error`, when it failed.
bool SaveImageFile(const BmpImage& image, const std::string& path, std::string& error);

}  // namespace host
}  // namespace quarvel
