// Writing an output file so that it changes only once the new file is whole,
// and so that no file but the output is ever touched.
//
// The new content goes into a temporary file made with O_EXCL beside OUTPUT
// and is reached from then on only through the descriptor that made it: the
// writer opens it through /proc/self/fd (or /dev/fd), its mode and owner are
// set with fchmod and fchown, and before it is renamed over OUTPUT its name
// must still lead to that very file. A name changed by someone else is a
// refusal; nothing another user put in the folder is written or removed.
//
// Where OUTPUT cannot be replaced by a rename (it has other hard links, it
// is bind-mounted, its folder takes no new files, or it is a device or a
// pipe), the whole new content is first made in a temporary file (beside
// it, else in TMPDIR) and then copied into OUTPUT, every write checked.
// "-" is standard output, written the same way. An OUTPUT that is a
// symbolic link to a file replaces that file; a dangling link and a file
// that may not be opened for writing are refused, as cp refuses them.
//
// On Windows the temporary file is held open with delete access shared with
// nobody, so that no one can rename, remove or replace it until the open
// handle itself is renamed over OUTPUT or marked for deletion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/TemporaryFiles.h"

namespace quarvel {
namespace host {

class AtomicOutput {
 public:
  AtomicOutput() = default;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  // Discards a temporary file that was not committed.
  ~AtomicOutput();

  // Makes an empty temporary file for `output` (UTF-8, or "-"). False, with
  // the cause in `error`, when OUTPUT is a folder, a dangling link, a file
  // that may not be written, or no temporary file can be made (a problem of
  // TMPDIR is named as such). `sharing`: Sharing::kReadWrite when the
  // writer opens WriterPath rather than taking OpenStream.
  bool Prepare(const std::string& output, std::string& error, Sharing sharing = Sharing::kRead);

  // The path (UTF-8) through which a writer reaches the temporary file
  // itself, whatever becomes of its name in the meantime.
  const std::string& WriterPath() const { return writerPath; }

  // A stream over the temporary file's own descriptor, for a writer in this
  // process; the caller closes it before Commit. Null when it cannot be had.
  std::FILE* OpenStream();

  // True when the temporary file holds a whole BMP file: "BM" and a length
  // equal to the size its header declares.
  bool HoldsWholeBmp() const;

  // Why a writer left the temporary file short of `expectedSize` bytes: the
  // missing bytes are written again through the descriptor, which meets the
  // same limit (a full disk, a file-size limit) and so learns the system's
  // name for it. The file is to be discarded afterwards.
  std::string WhyWriteStopped(std::uintmax_t expectedSize);

  // Puts the written file in OUTPUT's place, keeping the permission bits and
  // owner of an existing OUTPUT. False, with the cause in `error`, when that
  // failed; the temporary file is removed either way.
  bool Commit(std::string& error);

  // Removes the temporary file; OUTPUT stays as it was.
  void Discard();

 private:
  enum class Way { kRename, kCopyIn, kStandardOutput };

  bool MakeTemporary(const std::string& folder, const std::string& name, Sharing sharing,
                     std::string& error);
  bool CopyIn(std::string& error);

  std::string target;      // the file to replace (a link's target), or the device
  std::string targetName;  // its name within its folder
  TemporaryFile temporary;
  std::string writerPath;  // how the writer reaches the temporary file
  Way way = Way::kRename;
  bool targetExists = false;
  bool followLink = false;         // OUTPUT is a link to a device or a pipe
  std::uint64_t targetDevice = 0;  // the identity OUTPUT had when it was looked at
  std::uint64_t targetInode = 0;
  std::uint32_t mode = 0;  // permission bits for the new file (POSIX)
  bool keepOwner = false;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// Makes a write past the file-size limit fail instead of ending the program,
// so that the temporary file can still be removed. Nothing on Windows.
void LetOversizedWritesFail();

}  // namespace host
}  // namespace quarvel
