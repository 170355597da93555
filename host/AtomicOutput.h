// Writing an output file so that it changes only once the new file is whole.
//
// The writer is given a temporary file beside OUTPUT; once it succeeded, the
// temporary file is moved over OUTPUT in one step, otherwise it is removed.
// An existing OUTPUT, or the input when it is the same file, is never lost.
// Outputs that are not regular files (devices, pipes) cannot be replaced:
// their bytes are staged in the system's temporary folder and then copied in.
#pragma once

#include <cstdint>
#include <string>

namespace quarvel {
namespace host {

class AtomicOutput {
 public:
  AtomicOutput() = default;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  // Discards a temporary file that was not committed.
  ~AtomicOutput();

  // Makes an empty temporary file for `output` (UTF-8). False, with the
  // system's reason in `error`, when OUTPUT is a folder or the file cannot
  // be made (a missing or unwritable folder).
  bool Prepare(const std::string& output, std::string& error);

  // The path (UTF-8) for the writer, which opens it by name.
  const std::string& TemporaryPath() const { return temporary; }

  // Puts the written file in OUTPUT's place, keeping the permission bits of
  // an existing OUTPUT. False, with the reason in `error`, when that failed;
  // the temporary file is removed either way.
  bool Commit(std::string& error);

  // Removes the temporary file; OUTPUT stays as it was.
  void Discard();

 private:
  std::string target;      // the file to replace (a link's target), or the device
  std::string temporary;   // empty when there is nothing to discard
  bool staged = false;     // OUTPUT is not a regular file: copy, do not move
  std::uint32_t mode = 0;  // permission bits for the new file (POSIX)
  bool keepOwner = false;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// True when `path` (UTF-8) is a regular file that starts with "BM" and whose
// length equals the file size its header declares.
bool IsWholeBmpFile(const std::string& path);

// Why a writer left `path` short of `expectedSize` bytes: the missing bytes
// are written again, which meets the same limit (a full disk, a file-size
// limit) and so learns the system's name for it. The file is to be
// discarded afterwards.
std::string WhyWriteStopped(const std::string& path, std::uintmax_t expectedSize);

// Makes a write past the file-size limit fail instead of ending the program,
// so that the temporary file can still be removed. Nothing on Windows.
void LetOversizedWritesFail();

}  // namespace host
}  // namespace quarvel
