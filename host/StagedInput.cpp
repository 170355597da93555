/*
 * Gives the library a path it can read more than once. Where the platform allows, a regular file
 * is reopened and named through its own descriptor. Standard input, pipes and devices are copied
 * into a temporary file, and that file's descriptor path becomes Path(). The destructor closes the
 * descriptor kept for a regular file, and the temporary copy lasts as long as the object, so
 * Path() is only usable while the object lives.
 */
#include "host/StagedInput.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/TemporaryFiles.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarvel {
namespace host {
namespace {

namespace fs = std::filesystem;

// Whether `input` must be copied before it can be read twice.
bool ReadOnlyOnce(const std::string& input) {
  if (input == "-") return true;
  std::error_code error;
  const fs::file_status status = fs::status(fs::u8path(input), error);
  // A name that does not exist, or a folder, gives false here and takes the regular-file branch,
  // where the library later reports on it.
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace

StagedInput::~StagedInput() {
#ifndef _WIN32
  if (opened >= 0) close(opened);
#endif
}

bool StagedInput::Open(const std::string& input, std::string& error) {
  path = input;
  error.clear();
  if (!ReadOnlyOnce(input)) {
#ifndef _WIN32
    // Where it cannot be opened, the library names the cause.
    opened = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    std::string pinned;
    // O_NONBLOCK keeps open from waiting on a FIFO. The name is swapped for the descriptor's path
    // only when fstat still shows a regular file; otherwise the plain name stays.
    if (opened >= 0 && fstat(opened, &status) == 0 && S_ISREG(status.st_mode)) {
      pinned = PathToDescriptor(opened);
    }
    if (!pinned.empty()) path = pinned;
#endif
    return true;
  }
  std::string described;
  const std::string folder = TemporaryFolder(described);
  int reason = 0;
  if (!copy.Make(folder, "stdin", reason)) {
    error = "cannot make a temporary file in " + described + ": " + std::strerror(reason);
    return false;
  }
  const int descriptor = copy.Descriptor();
  path = copy.DescriptorPath();
  if (path.empty()) {
    error = "the system offers no path to an open file (/proc/self/fd or /dev/fd)";
    return false;
  }
#ifdef _WIN32
  // Standard input starts in text mode, which would end at the first byte
  // 0x1A and drop every carriage return before a line feed.
  if (input == "-") _setmode(0, _O_BINARY);
  const int from = input == "-" ? 0 : _wopen(fs::u8path(input).c_str(), _O_RDONLY | _O_BINARY);
#else
  const int from = input == "-" ? 0 : open(input.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (from < 0) {
    error = std::strerror(errno);
    return false;
  }
  int failure = 0;
  char buffer[1 << 16];
  while (failure == 0) {
#ifdef _WIN32
    const int got = _read(from, buffer, sizeof buffer);
#else
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
#endif
    // A failed read that leaves no errno counts as EIO, and a read of zero is the end of input,
    // which ends the loop.
    if (got < 0) failure = errno != 0 ? errno : EIO;
    if (got <= 0) break;
    for (const char* data = buffer; failure == 0 && data < buffer + got;) {
#ifdef _WIN32
      const int wrote = _write(descriptor, data, static_cast<unsigned>(buffer + got - data));
#else
      const ssize_t wrote = write(descriptor, data, static_cast<std::size_t>(buffer + got - data));
      if (wrote < 0 && errno == EINTR) continue;
#endif
      // A write of zero bytes would never advance, so it counts as EIO. A short write moves data
      // forward and the rest is written on the next pass.
      if (wrote <= 0) {
        failure = wrote < 0 ? errno : EIO;
        error = "cannot copy it into " + described + ": " + std::strerror(failure);
      }
      if (wrote > 0) data += wrote;
    }
  }
#ifdef _WIN32
  if (from != 0) _close(from);
#else
  if (from != 0) close(from);
#endif
  if (failure != 0 && error.empty()) error = std::strerror(failure);
  return failure == 0;
}

}  // namespace host
}  // namespace quarvel
