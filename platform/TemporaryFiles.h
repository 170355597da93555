// The programs' temporary files: made with O_EXCL in a folder held open, so
// that every later look-up of their name is in that folder whatever becomes
// of its path; reached through their descriptor; their name checked against
// that descriptor before it is used again; removed when the program is ended
// by SIGINT, SIGTERM, SIGHUP or SIGPIPE.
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
  // status).
  bool Make(const std::string& folder, const std::string& name, int& error);

  bool Held() const { return descriptor >= 0; }
  int Descriptor() const { return descriptor; }
  // folder/name, for messages.
  const std::string& Path() const { return path; }

  // A path that opens this very file, not whatever its name leads to by
  // then: /proc/self/fd/N, else /dev/fd/N. Empty when the system offers
  // neither. On Windows, where files are reached by name, Path().
  std::string DescriptorPath() const;

  // True while the name in the folder still leads to the open file.
  bool NameLeadsToIt() const;

  // Renames the file to `name` in the same folder (which replaces whatever
  // is there, a link itself rather than what it names), then closes it.
  // False with the system's error number, the file kept.
  bool RenameTo(const std::string& name, int& error);

  // Removes the name if it still leads to the open file, and closes it.
  void Remove();
  // Closes the file and leaves its name alone: it now names someone else's.
  void Abandon();

 private:
  void Close();

  int folder = -1;  // POSIX: the folder held open
  int descriptor = -1;
  std::string folderPath;
  std::string name;  // within the folder
  std::string path;
};

// The folder for files that cannot be made beside their output: TMPDIR, else
// /tmp. `described` says it in words for messages ("TMPDIR (/x)").
std::string TemporaryFolder(std::string& described);

}  // namespace quarvel
