// The programs' temporary files: made with O_EXCL, reached through their
// descriptor, checked before their name is used again, and removed when the
// program is ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE.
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

// Makes a new empty file, readable and writable by its owner only, named
// after `name` (hidden, with a unique ending) in `folder` (UTF-8; empty is
// the current folder), and keeps it open. Returns its descriptor, with its
// name in `made`; -1 with the system's error number in `error`. Until
// ForgetTemporaryFile, the four ending signals remove it (and then end the
// program with the signal's usual status).
int MakeTemporaryFile(const std::string& folder, const std::string& name, std::string& made,
                      int& error);

// No longer removed by the signals (it was renamed, or removed already).
void ForgetTemporaryFile(const std::string& made);

// Removes the name `made` if it still leads to the file open as
// `descriptor`, closes the descriptor and forgets the file. A name that now
// leads elsewhere was changed by someone else and is left alone.
void RemoveTemporaryFile(const std::string& made, int descriptor);

// The folder for files that cannot be made beside their output: TMPDIR, else
// /tmp. `described` says it in words for messages ("TMPDIR (/x)").
std::string TemporaryFolder(std::string& described);

// A path that opens the file open as `descriptor` itself, not whatever its
// name leads to by then: /proc/self/fd/N, else /dev/fd/N. Empty when the
// system offers neither (or on Windows, where the file's name is used).
std::string DescriptorPath(int descriptor, const std::string& made);

// Identity of an open file, and of a name without following a final link.
// False when it cannot be learnt (or the name is not a regular file).
bool IdentityOf(int descriptor, FileIdentity& identity);
bool RegularFileIdentity(const std::string& path, FileIdentity& identity);

}  // namespace quarvel
