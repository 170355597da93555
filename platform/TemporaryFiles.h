// The programs' temporary files: made with O_EXCL in a folder held open, so
// that every later look-up of their name is in that folder whatever becomes
// of its path; reached through their descriptor; their name checked against
// that descriptor before it is used again; removed when the program is ended
// by SIGINT, SIGTERM, SIGHUP or SIGPIPE. On Windows they are made with
// CREATE_NEW and held with delete access that no other open may share, so
// their name cannot be renamed, removed or replaced while they are open;
// they are renamed and removed through that handle.
#pragma once

#include <cstdint>
#include <string>

namespace quarvel {

// A file's identity: device and inode (volume and file index on Windows).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Identity of an open file; false when it cannot be learnt.
bool IdentityOf(int descriptor, FileIdentity& identity);

// A path that opens the file open as `descriptor` itself, not whatever its
// name leads to by then: /proc/self/fd/N, else /dev/fd/N. Empty when the
// system offers neither (always on Windows).
std::string PathToDescriptor(int descriptor);

// What other opens of a temporary file's name may do while it is held, on
// Windows: read it, or read and write it (a writer that is given its name).
// Nobody else may ever rename or remove it. Linux has no share modes.
enum class Sharing { kRead, kReadWrite };

class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Removes the file (see Remove).
  ~TemporaryFile();

  // Makes a new empty file, readable and writable by its owner only, named
  // after `name` (hidden, with a unique ending) in `folder` (UTF-8; empty is
  // the current folder), and keeps it open. False with the system's error
  // number in `error`. Until it is renamed or removed, the four ending
  // signals remove it (and then end the program with the signal's usual
  // status). `sharing` is what opens of its name may do (Windows).
  bool Make(const std::string& folder, const std::string& name, int& error,
            Sharing sharing = Sharing::kRead);

  bool Held() const { return descriptor >= 0; }
  int Descriptor() const { return descriptor; }
  // folder/name, for messages.
  const std::string& Path() const { return path; }

  // A path that opens this very file, not whatever its name leads to by
  // then: /proc/self/fd/N, else /dev/fd/N. Empty when the system offers
  // neither. On Windows Path(), which cannot lead elsewhere while the file
  // is held (opens of it must share deletion; see OpenFile).
  std::string DescriptorPath() const;

  // True while the name in the folder still leads to the open file. On
  // Windows, where nobody can rename the file while it is held, while the
  // handle's own path is still the one it was made with (its folder was not
  // moved).
  bool NameLeadsToIt() const;

  // Renames the file to `name` in the same folder (which replaces whatever
  // is there, a link itself rather than what it names), then closes it; on
  // Windows the open handle is renamed. False with the system's error
  // number, the file kept.
  bool RenameTo(const std::string& name, int& error);

  // Removes the name if it still leads to the open file, and closes it; on
  // Windows the open handle is marked for deletion and closed.
  void Remove();
  // Closes the file and leaves its name alone: it now names someone else's.
  void Abandon();

 private:
  void Close();

  int folder = -1;      // POSIX: the folder held open
  std::wstring madeAt;  // Windows: the handle's full path when it was made
  int descriptor = -1;
  std::string folderPath;
  std::string name;  // within the folder
  std::string path;
};

// The folder for files that cannot be made beside their output: TMPDIR, else
// /tmp. `described` says it in words for messages ("TMPDIR (/x)").
std::string TemporaryFolder(std::string& described);

}  // namespace quarvel
