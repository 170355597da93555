// Inputs that can be read only once (standard input as "-", a pipe, a
// device), copied whole into a temporary file first, so that the library can
// read them as often as a file and report on them as on a file.
#pragma once

#include <string>

#include "platform/TemporaryFiles.h"

namespace quarvel {
namespace host {

class StagedInput {
 public:
  StagedInput() = default;
  StagedInput(const StagedInput&) = delete;
  StagedInput& operator=(const StagedInput&) = delete;
  ~StagedInput();

  // Takes `input` (UTF-8, or "-" for standard input). A regular file is
  // opened once and read through that descriptor, so every look at it sees
  // one file whatever becomes of its name; a folder or a name that does not
  // open is left to the library as it is.
  // False, with the cause in `error`, when the copy could not be made (a
  // problem of TMPDIR is named as such) or reading failed.
  bool Open(const std::string& input, std::string& error);

  // The path (UTF-8) the library reads.
  const std::string& Path() const { return path; }

 private:
  std::string path;
  TemporaryFile copy;  // removed with the object
  int opened = -1;     // a regular input, read through its descriptor
};

}  // namespace host
}  // namespace quarvel
