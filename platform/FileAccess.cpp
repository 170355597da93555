#include "platform/FileAccess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quarvel {
namespace {

#ifdef _WIN32
using FileStatus = struct _stat64;
int StatusOf(std::FILE* stream, FileStatus& status) {
  return _fstat64(_fileno(stream), &status);
}
std::int64_t PositionOf(std::FILE* stream) {
  return _ftelli64(stream);
}
int SeekForward(std::FILE* stream, std::int64_t count) {
  return _fseeki64(stream, count, SEEK_CUR);
}
#else
using FileStatus = struct stat;
int StatusOf(std::FILE* stream, FileStatus& status) {
  return fstat(fileno(stream), &status);
}
std::int64_t PositionOf(std::FILE* stream) {
  return static_cast<std::int64_t>(ftello(stream));
}
int SeekForward(std::FILE* stream, std::int64_t count) {
  return fseeko(stream, static_cast<off_t>(count), SEEK_CUR);
}
#endif

// A folder opened for reading would only fail at its first read, with a
// cause the caller could no longer tell apart from a short file.
std::FILE* RefuseFolders(std::FILE* stream, const char* mode, int& error) {
  error = stream != nullptr ? 0 : errno;
  FileStatus status{};
  if (stream != nullptr && mode[0] == 'r' && StatusOf(stream, status) == 0 &&
      (status.st_mode & S_IFMT) == S_IFDIR) {
    std::fclose(stream);
    error = EISDIR;
    return nullptr;
  }
  return stream;
}

#ifndef _WIN32
// fopen's "w", except that a file that is already empty is not truncated:
// ext4 writes a file back to the disk when it is closed after being cut to
// nothing (its guard for programs that replace a file that way), so writing
// into a new empty file made by someone else (the programs' temporary
// output) waited for the disk at the close. A file with bytes in it is cut
// to nothing as fopen would. The same calls fail as fopen's would.
std::FILE* OpenForWriting(const char* path) {
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  std::FILE* stream = nullptr;
  if (fstat(descriptor, &status) == 0 &&
      (!S_ISREG(status.st_mode) || status.st_size == 0 || ftruncate(descriptor, 0) == 0)) {
    stream = fdopen(descriptor, "wb");
  }
  if (stream == nullptr) {
    const int cause = errno;
    close(descriptor);
    errno = cause;
  }
  return stream;
}
#endif

#ifdef _WIN32
// fopen's "r" and "w" (with "b" and "+") as CreateFile asks for them, but
// sharing deletion too: the programs hold their temporary files with delete
// access and let nobody else have it, so an open that does not share it fails.
template <typename Character, typename Opener>
std::FILE* OpenSharingDeletion(const Character* path, const char* mode, Opener open) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  const bool binary = std::strchr(mode, 'b') != nullptr;
  DWORD access = 0;
  DWORD disposition = 0;
  int flags = binary ? _O_BINARY : _O_TEXT;
  if (mode[0] == 'r') {
    access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
    disposition = OPEN_EXISTING;
    flags |= plus ? _O_RDWR : _O_RDONLY;
  } else {
    access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
    disposition = CREATE_ALWAYS;
    flags |= plus ? _O_RDWR : _O_WRONLY;
  }
  const HANDLE file = open(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ErrorNumberOf(GetLastError());
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (descriptor < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, mode);
  if (stream == nullptr) _close(descriptor);
  return stream;
}

bool ReadOrWrite(const char* mode) {
  return (mode[0] == 'r' || mode[0] == 'w') && std::strspn(mode + 1, "b+") == std::strlen(mode + 1);
}
#endif

}  // namespace

#ifdef _WIN32
int ErrorNumberOf(unsigned long windowsError) {
  switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    default:
      return EINVAL;  // as the C runtime reports the rest
  }
}
#endif

std::FILE* OpenFile(const char* path, const char* mode, int& error) {
  if (path == nullptr) {
    error = EINVAL;
    return nullptr;
  }
  errno = 0;
#ifdef _WIN32
  if (ReadOrWrite(mode))
    return RefuseFolders(OpenSharingDeletion(path, mode, CreateFileA), mode, error);
#else
  if (std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "w") == 0)
    return RefuseFolders(OpenForWriting(path), mode, error);
#endif
  return RefuseFolders(std::fopen(path, mode), mode, error);
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode, int& error) {
#ifdef _WIN32
  errno = 0;
  if (ReadOrWrite(mode)) {
    return RefuseFolders(OpenSharingDeletion(path.c_str(), mode, CreateFileW), mode, error);
  }
  wchar_t wideMode[4] = {};
  for (int i = 0; i < 3 && mode[i] != 0; ++i) wideMode[i] = static_cast<wchar_t>(mode[i]);
  return RefuseFolders(_wfopen(path.c_str(), wideMode), mode, error);
#else
  return OpenFile(path.c_str(), mode, error);
#endif
}

std::int64_t BytesLeft(std::FILE* stream) {
  FileStatus status{};
  if (StatusOf(stream, status) != 0 || (status.st_mode & S_IFMT) != S_IFREG) {
    return -1;
  }
  const std::int64_t position = PositionOf(stream);
  const auto size = static_cast<std::int64_t>(status.st_size);
  if (position < 0 || position > size) {
    return -1;
  }
  return size - position;
}

bool SameFile(const char* first, const char* second) {
  if (first == nullptr || second == nullptr) {
    return false;
  }
#ifdef _WIN32
  struct Identity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
  };
  const auto identify = [](const char* path, Identity& identity) {
    // No access rights are asked for: only the file's identity is read.
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    identity = Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
    return known;
  };
  Identity a;
  Identity b;
  return identify(first, a) && identify(second, b) && a.volume == b.volume && a.high == b.high &&
         a.low == b.low;
#else
  struct stat a {};
  struct stat b {};
  if (stat(first, &a) != 0 || stat(second, &b) != 0 || a.st_ino != b.st_ino) return false;
  // One file may show two devices: an overlay mount and its upper folder
  // report the same inode under different devices. The same inode number,
  // length and modification time on any device is taken as maybe the same
  // file; wrongly taking two files as one only costs memory.
  return a.st_dev == b.st_dev || (a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
                                  a.st_mtim.tv_nsec == b.st_mtim.tv_nsec);
#endif
}

bool SkipForward(std::FILE* stream, std::int64_t count) {
  return SeekForward(stream, count) == 0;
}

}  // namespace quarvel
