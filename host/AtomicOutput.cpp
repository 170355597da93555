#include "host/AtomicOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/TemporaryFiles.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarvel {
namespace host {
namespace {

namespace fs = std::filesystem;

// Reads up to `size` bytes at `offset` of an open file; how many arrived.
long long ReadAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset) {
#ifdef _WIN32
  if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return _read(descriptor, buffer, static_cast<unsigned>(size));
#else
  ssize_t got = 0;
  do {
    got = pread(descriptor, buffer, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
#endif
}

// The length of an open file, or -1.
long long LengthOf(int descriptor) {
#ifdef _WIN32
  return _lseeki64(descriptor, 0, SEEK_END);
#else
  struct stat status {};
  return fstat(descriptor, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
#endif
}

// Writes all of `size` bytes; the system's error number, or 0.
int WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    const int wrote = _write(descriptor, data, static_cast<unsigned>(size));
#else
    const ssize_t wrote = write(descriptor, data, size);
    if (wrote < 0 && errno == EINTR) continue;
#endif
    if (wrote <= 0) return wrote < 0 && errno != 0 ? errno : EIO;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

}  // namespace

AtomicOutput::~AtomicOutput() {
  Discard();
}

bool AtomicOutput::MakeTemporary(const std::string& folder, const std::string& name,
                                 Sharing sharing, std::string& error) {
  int reason = 0;
  if (!temporary.Make(folder, name, reason, sharing)) {
    error = std::strerror(reason);
    return false;
  }
  writerPath = temporary.DescriptorPath();
  if (writerPath.empty()) {
    // Without a path to the descriptor the writer would go by the name,
    // which anyone who may write in the folder can change.
    error = "the system offers no path to an open file (/proc/self/fd or /dev/fd)";
    Discard();
    return false;
  }
  return true;
}

bool AtomicOutput::Prepare(const std::string& output, std::string& error, Sharing sharing) {
  Discard();
  way = Way::kRename;
  followLink = false;
  keepOwner = false;
  targetExists = false;
  target = output;
  std::string described;
  const std::string temporaryFolder = TemporaryFolder(described);
  if (output == "-") {
    way = Way::kStandardOutput;
    if (!MakeTemporary(temporaryFolder, "stdout", sharing, error)) {
      error = "cannot make a temporary file in " + described + ": " + error;
      return false;
    }
    return true;
  }
  fs::path place = fs::u8path(output);
#ifdef _WIN32
  std::error_code unknown;
  const fs::file_status status = fs::status(place, unknown);
  targetExists = fs::exists(status);
  const bool folder = fs::is_directory(status);
  const bool regular = fs::is_regular_file(status);
  if (folder) {
    error = std::strerror(EISDIR);
    return false;
  }
  // A read-only file is refused, as cp refuses it (Windows would refuse the
  // rename over it; Wine, run by root, would not).
  const DWORD attributes = regular ? GetFileAttributesW(place.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = std::strerror(EACCES);
    return false;
  }
  if (targetExists && !regular) way = Way::kCopyIn;
#else
  struct stat status {};
  if (lstat(output.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // The file a link names is the one written, as cp writes it; a link to
    // nothing is refused, as cp refuses it.
    struct stat linked {};
    if (stat(output.c_str(), &linked) != 0) {
      error =
          errno == ENOENT ? "not writing through a dangling symbolic link" : std::strerror(errno);
      return false;
    }
    // A link to a device or a pipe (/dev/stdout) is written through as it
    // is; a link to a file is replaced by its target's folder's rules.
    followLink = !S_ISREG(linked.st_mode);
    char* resolved = followLink ? nullptr : realpath(output.c_str(), nullptr);
    if (!followLink && resolved == nullptr) {
      error = std::strerror(errno);
      return false;
    }
    if (resolved != nullptr) {
      target = resolved;
      std::free(resolved);
      place = fs::path(target);
    }
  }
  targetExists = (followLink ? stat(target.c_str(), &status) : lstat(target.c_str(), &status)) == 0;
  if (targetExists && S_ISDIR(status.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  const bool regular = targetExists && S_ISREG(status.st_mode);
  if (targetExists) {
    targetDevice = static_cast<std::uint64_t>(status.st_dev);
    targetInode = static_cast<std::uint64_t>(status.st_ino);
  }
  if (regular) {
    // A file that may not be opened for writing is refused, as cp refuses
    // it (the superuser may write any file, and so it is replaced).
    const int probe = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
      error = std::strerror(errno);
      return false;
    }
    close(probe);
    mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    keepOwner = true;
    owner = static_cast<std::uint32_t>(status.st_uid);
    group = static_cast<std::uint32_t>(status.st_gid);
    // A rename would take the file away from its other names.
    if (status.st_nlink > 1) way = Way::kCopyIn;
  } else {
    // What creating the file would have given.
    const mode_t mask = umask(0);
    umask(mask);
    mode = static_cast<std::uint32_t>(0666 & ~mask);
    // A device or a pipe: nothing beside it may be created or replaced.
    if (targetExists) way = Way::kCopyIn;
  }
#endif
  const std::string name = place.filename().u8string();
  targetName = name;
  if (way == Way::kRename || regular) {
    const fs::path folderOfOutput = place.parent_path();
    std::string besideError;
    if (MakeTemporary(folderOfOutput.u8string(), name, sharing, besideError)) return true;
    // A folder that takes no new files still lets an existing file be
    // written in place.
    if (!regular) {
      error = besideError;
      return false;
    }
    way = Way::kCopyIn;
  }
  if (!MakeTemporary(temporaryFolder, name, sharing, error)) {
    error = "cannot make a temporary file in " + described + ": " + error;
    return false;
  }
  return true;
}

std::FILE* AtomicOutput::OpenStream() {
  const int descriptor = temporary.Descriptor();
  if (descriptor < 0) return nullptr;
#ifdef _WIN32
  const int copy = _dup(descriptor);
  std::FILE* stream = copy >= 0 ? _fdopen(copy, "wb") : nullptr;
  if (stream == nullptr && copy >= 0) _close(copy);
#else
  const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = copy >= 0 ? fdopen(copy, "wb") : nullptr;
  if (stream == nullptr && copy >= 0) close(copy);
#endif
  return stream;
}

bool AtomicOutput::HoldsWholeBmp() const {
  const int descriptor = temporary.Descriptor();
  if (descriptor < 0) return false;
  const long long length = LengthOf(descriptor);
  unsigned char header[6] = {};
  if (length < 0 || ReadAt(descriptor, header, sizeof header, 0) != 6) return false;
  if (header[0] != 'B' || header[1] != 'M') return false;
  const std::uint32_t declared =
      static_cast<std::uint32_t>(header[2]) | (static_cast<std::uint32_t>(header[3]) << 8) |
      (static_cast<std::uint32_t>(header[4]) << 16) | (static_cast<std::uint32_t>(header[5]) << 24);
  return static_cast<std::uint64_t>(length) == declared;
}

std::string AtomicOutput::WhyWriteStopped(std::uintmax_t expectedSize) {
  const int descriptor = temporary.Descriptor();
  const long long length = descriptor >= 0 ? LengthOf(descriptor) : -1;
  if (length < 0) return std::strerror(errno != 0 ? errno : EBADF);
#ifdef _WIN32
  _lseeki64(descriptor, 0, SEEK_END);
#else
  lseek(descriptor, 0, SEEK_END);
#endif
  static const char zeros[1 << 16] = {};
  int failure = 0;
  for (std::uintmax_t left = expectedSize > static_cast<std::uintmax_t>(length)
                                 ? expectedSize - static_cast<std::uintmax_t>(length)
                                 : 0;
       left > 0 && failure == 0;) {
    const std::size_t piece = left < sizeof zeros ? static_cast<std::size_t>(left) : sizeof zeros;
    failure = WriteAll(descriptor, zeros, piece);
    left -= piece;
  }
#ifndef _WIN32
  if (failure == 0 && fsync(descriptor) != 0) failure = errno;
#endif
  if (failure != 0) return std::strerror(failure);
  return "the file was left incomplete";
}

bool AtomicOutput::CopyIn(std::string& error) {
  const int descriptor = temporary.Descriptor();
  int out = -1;
  if (way == Way::kStandardOutput) {
    out = 1;
#ifdef _WIN32
    // Text mode would write a carriage return before every byte 0x0A.
    _setmode(out, _O_BINARY);
#endif
  } else {
#ifdef _WIN32
    out = _wopen(fs::u8path(target).c_str(), _O_WRONLY | _O_BINARY);
#else
    // The file looked at before: a link or another file put there since is
    // not what the user named.
    out = open(target.c_str(), O_WRONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    FileIdentity found;
    if (out >= 0 && targetExists &&
        (!IdentityOf(out, found) || !(found == FileIdentity{targetDevice, targetInode}))) {
      close(out);
      error = target + " was replaced by another file while the new one was made";
      return false;
    }
#endif
    if (out < 0) {
      error = std::strerror(errno);
      return false;
    }
  }
  int failure = 0;
  char buffer[1 << 16];
  std::uint64_t offset = 0;
  while (failure == 0) {
    const long long got = ReadAt(descriptor, buffer, sizeof buffer, offset);
    if (got < 0) failure = errno != 0 ? errno : EIO;
    if (got <= 0) break;
    failure = WriteAll(out, buffer, static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
#ifndef _WIN32
  struct stat status {};
  // A longer old file keeps none of its tail.
  if (failure == 0 && fstat(out, &status) == 0 && S_ISREG(status.st_mode) &&
      ftruncate(out, static_cast<off_t>(offset)) != 0) {
    failure = errno;
  }
#endif
  if (out != 1) {
#ifdef _WIN32
    if (_close(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
#else
    if (close(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
#endif
  }
  if (failure != 0) error = std::strerror(failure);
  return failure == 0;
}

bool AtomicOutput::Commit(std::string& error) {
  if (!temporary.Held()) {
    error = "no temporary file";
    return false;
  }
  if (way != Way::kRename) {
    const bool copied = CopyIn(error);
    Discard();
    return copied;
  }
#ifndef _WIN32
  // The owner first: changing it may clear set-user-ID bits. Only the
  // superuser may give a file away: another user's file that we may write
  // is written in place, as cp writes it, and stays theirs.
  if (keepOwner && fchown(temporary.Descriptor(), owner, group) != 0) {
    way = Way::kCopyIn;
    const bool copied = CopyIn(error);
    Discard();
    return copied;
  }
  if (fchmod(temporary.Descriptor(), static_cast<mode_t>(mode)) != 0) {
    error = std::strerror(errno);
    Discard();
    return false;
  }
#endif
  // No fsync before the rename: it would cost more than the whole job, and
  // the promise is about writes that fail, which never reach the rename.
  // The name must still lead to the file written: one changed under us now
  // names someone else's file, which is neither renamed nor removed.
  if (!temporary.NameLeadsToIt()) {
    error =
        "the temporary file " + temporary.Path() + " was replaced by someone else; nothing written";
    temporary.Abandon();
    return false;
  }
  int reason = 0;
  if (!temporary.RenameTo(targetName, reason)) {
    // A mount point (a bind-mounted file) is written in place instead.
    if (reason == EBUSY || reason == EXDEV) {
      way = Way::kCopyIn;
      const bool copied = CopyIn(error);
      Discard();
      return copied;
    }
    error = std::strerror(reason);
    Discard();
    return false;
  }
  return true;
}

void AtomicOutput::Discard() {
  temporary.Remove();
  writerPath.clear();
}

void LetOversizedWritesFail() {
#ifndef _WIN32
  signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace host
}  // namespace quarvel
