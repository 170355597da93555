#include "host/AtomicOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef _WIN32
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

// The reason the last system call failed, in the system's words.
std::string LastError() {
#ifdef _WIN32
  return std::system_category().message(static_cast<int>(GetLastError()));
#else
  return std::strerror(errno);
#endif
}

// Opens a file named in UTF-8 with the C library.
std::FILE* OpenFile(const std::string& path, const char* how) {
#ifdef _WIN32
  const std::wstring wideHow(how, how + std::strlen(how));
  return _wfopen(fs::u8path(path).c_str(), wideHow.c_str());
#else
  return std::fopen(path.c_str(), how);
#endif
}

// Copies the file `from` into `to`, which is opened for writing as it is (a
// device or a pipe). False with the reason when any step failed.
bool CopyInto(const std::string& from, const std::string& to, std::string& error) {
  std::FILE* in = OpenFile(from, "rb");
  if (in == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::FILE* out = OpenFile(to, "wb");
  if (out == nullptr) {
    error = std::strerror(errno);
    std::fclose(in);
    return false;
  }
  int failure = 0;
  char buffer[1 << 16];
  std::size_t count = 0;
  while (failure == 0 && (count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, count, out) != count) failure = errno != 0 ? errno : EIO;
  }
  if (failure == 0 && std::ferror(in)) failure = errno != 0 ? errno : EIO;
  if (std::fclose(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  std::fclose(in);
  if (failure != 0) error = std::strerror(failure);
  return failure == 0;
}

// Makes an empty file of a name of its own in `folder`, after `name`.
bool MakeUniqueFile(const fs::path& folder, const std::string& name, std::string& made,
                    std::string& error) {
#ifdef _WIN32
  (void)name;
  wchar_t buffer[MAX_PATH];
  const fs::path where = folder.empty() ? fs::path(L".") : folder;
  if (GetTempFileNameW(where.c_str(), L"bmp", 0, buffer) == 0) {
    error = LastError();
    return false;
  }
  made = fs::path(buffer).u8string();
  return true;
#else
  // A hidden name after OUTPUT's, cut short enough for any file system.
  const std::string where = folder.empty() ? std::string(".") : folder.string();
  std::size_t kept = name.size() < 200 ? name.size() : 200;
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;  // whole UTF-8
  const std::string pattern = where + "/." + name.substr(0, kept) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    error = LastError();
    return false;
  }
  // The writer opens the file by its name.
  close(fd);
  made = buffer.data();
  return true;
#endif
}

}  // namespace

AtomicOutput::~AtomicOutput() {
  Discard();
}

bool AtomicOutput::Prepare(const std::string& output, std::string& error) {
  Discard();
  staged = false;
  keepOwner = false;
  target = output;
  fs::path place = fs::u8path(output);
#ifdef _WIN32
  std::error_code unknown;
  const fs::file_status status = fs::status(place, unknown);
  const bool exists = fs::exists(status);
  const bool folder = fs::is_directory(status);
  const bool regular = fs::is_regular_file(status);
#else
  struct stat status {};
  const bool exists = stat(output.c_str(), &status) == 0;
  const bool folder = exists && S_ISDIR(status.st_mode);
  const bool regular = exists && S_ISREG(status.st_mode);
  if (regular) {
    mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    keepOwner = true;
    owner = static_cast<std::uint32_t>(status.st_uid);
    group = static_cast<std::uint32_t>(status.st_gid);
    // Through a link, the file it names is the one replaced.
    struct stat entry {};
    if (lstat(output.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
      char* resolved = realpath(output.c_str(), nullptr);
      if (resolved != nullptr) {
        target = resolved;
        place = fs::path(target);
        std::free(resolved);
      }
    }
  } else {
    // What creating the file would have given.
    const mode_t mask = umask(0);
    umask(mask);
    mode = static_cast<std::uint32_t>(0666 & ~mask);
  }
#endif
  if (folder) {
    error = std::strerror(EISDIR);
    return false;
  }
  fs::path folderOfTemporary = place.parent_path();
  if (exists && !regular) {
    // A device or a pipe: nothing beside it may be created or replaced.
    staged = true;
    std::error_code problem;
    folderOfTemporary = fs::temp_directory_path(problem);
    if (problem) {
      error = problem.message();
      return false;
    }
  }
  return MakeUniqueFile(folderOfTemporary, place.filename().u8string(), temporary, error);
}

bool AtomicOutput::Commit(std::string& error) {
  if (temporary.empty()) {
    error = "no temporary file";
    return false;
  }
  if (staged) {
    const bool copied = CopyInto(temporary, target, error);
    Discard();
    return copied;
  }
#ifdef _WIN32
  const bool moved = MoveFileExW(fs::u8path(temporary).c_str(), fs::u8path(target).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  // The owner first: changing it may clear set-user-ID bits. Only the
  // superuser may give a file away; anyone else keeps it as theirs.
  if (keepOwner && chown(temporary.c_str(), owner, group) != 0) errno = 0;
  // No fsync before the rename: it would cost more than the whole job, and
  // the promise is about writes that fail, which never reach the rename.
  // (Linux file systems order a rename that replaces a file after the new
  // file's data, for this very pattern.)
  const bool moved = chmod(temporary.c_str(), static_cast<mode_t>(mode)) == 0 &&
                     rename(temporary.c_str(), target.c_str()) == 0;
#endif
  if (!moved) {
    error = LastError();
    Discard();
    return false;
  }
  temporary.clear();
  return true;
}

void AtomicOutput::Discard() {
  if (temporary.empty()) return;
#ifdef _WIN32
  DeleteFileW(fs::u8path(temporary).c_str());
#else
  unlink(temporary.c_str());
#endif
  temporary.clear();
}

bool IsWholeBmpFile(const std::string& path) {
  std::error_code problem;
  const fs::path place = fs::u8path(path);
  if (!fs::is_regular_file(place, problem)) return false;
  const std::uintmax_t length = fs::file_size(place, problem);
  if (problem) return false;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  unsigned char header[6] = {};
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  if (!read || header[0] != 'B' || header[1] != 'M') return false;
  const std::uint32_t declared =
      static_cast<std::uint32_t>(header[2]) | (static_cast<std::uint32_t>(header[3]) << 8) |
      (static_cast<std::uint32_t>(header[4]) << 16) | (static_cast<std::uint32_t>(header[5]) << 24);
  return length == declared;
}

std::string WhyWriteStopped(const std::string& path, std::uintmax_t expectedSize) {
  std::error_code problem;
  const std::uintmax_t length = fs::file_size(fs::u8path(path), problem);
  if (problem) return problem.message();
  std::FILE* file = OpenFile(path, "ab");
  if (file == nullptr) return std::strerror(errno);
  static const char zeros[1 << 16] = {};
  int failure = 0;
  for (std::uintmax_t left = expectedSize > length ? expectedSize - length : 0;
       left > 0 && failure == 0;) {
    const std::size_t piece = left < sizeof zeros ? static_cast<std::size_t>(left) : sizeof zeros;
    errno = 0;
    if (std::fwrite(zeros, 1, piece, file) != piece) failure = errno != 0 ? errno : EIO;
    left -= piece;
  }
  errno = 0;
  if (std::fclose(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  if (failure != 0) return std::strerror(failure);
  return "the file was left incomplete";
}

void LetOversizedWritesFail() {
#ifndef _WIN32
  signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace host
}  // namespace quarvel
