#include "platform/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A hidden name after `name`, cut short enough for any file system, in
// whole UTF-8 characters.
std::string PatternFor(const std::string& folder, const std::string& name) {
  const std::string where = folder.empty() ? std::string(".") : folder;
  std::size_t kept = name.size() < 200 ? name.size() : 200;
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  return where + "/." + name.substr(0, kept) + ".XXXXXX";
}

#ifndef _WIN32

// The names the ending signals remove. A handler may only read what is
// already there, so the slots hold copies made before the files exist.
constexpr int kSlots = 4;
std::atomic<char*> pendingRemovals[kSlots];
std::atomic<int> pendingDescriptors[kSlots];
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveAndEnd(int signalNumber) {
  for (int i = 0; i < kSlots; ++i) {
    const char* name = pendingRemovals[i].load();
    if (name == nullptr) continue;
    // Only while the name still leads to our file (fstat and lstat are
    // safe in a handler).
    struct stat opened {};
    struct stat named {};
    if (fstat(pendingDescriptors[i].load(), &opened) == 0 && lstat(name, &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      unlink(name);
    }
  }
  // The signal's usual end, so the caller sees how the program stopped.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void InstallHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signalNumber : kEndingSignals) {
    struct sigaction current {};
    // A signal the program was started ignoring (nohup) stays ignored.
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signalNumber, &action, nullptr);
  }
}

void Remember(const std::string& made, int descriptor) {
  char* copy = new char[made.size() + 1];
  std::memcpy(copy, made.c_str(), made.size() + 1);
  for (int i = 0; i < kSlots; ++i) {
    // The signals are blocked here: descriptor and name are seen together.
    char* expected = nullptr;
    if (pendingRemovals[i].load() != nullptr) continue;
    pendingDescriptors[i].store(descriptor);
    if (pendingRemovals[i].compare_exchange_strong(expected, copy)) return;
  }
  delete[] copy;  // more files than slots: this one is not cleaned up
}

#endif

}  // namespace

int MakeTemporaryFile(const std::string& folder, const std::string& name, std::string& made,
                      int& error) {
  const std::string pattern = PatternFor(folder, name);
#ifdef _WIN32
  // A unique ending of our own; _O_EXCL refuses any name that exists.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = pattern.substr(0, pattern.size() - 6);
    unsigned value = GetTickCount() ^ (GetCurrentProcessId() << 8) ^ (attempt * 2654435761u);
    for (int i = 0; i < 6; ++i, value /= 26) candidate += static_cast<char>('a' + value % 26);
    const int descriptor = _wopen(fs::u8path(candidate).c_str(),
                                  _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      made = candidate;
      return descriptor;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return -1;
#else
  InstallHandlersOnce();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // No signal between making the file and noting its name.
  sigset_t ending;
  sigset_t previous;
  sigemptyset(&ending);
  for (const int signalNumber : kEndingSignals) sigaddset(&ending, signalNumber);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const int descriptor = mkostemp(buffer.data(), O_CLOEXEC);
  error = descriptor < 0 ? errno : 0;
  if (descriptor >= 0) {
    made = buffer.data();
    Remember(made, descriptor);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return descriptor;
#endif
}

void ForgetTemporaryFile(const std::string& made) {
#ifndef _WIN32
  for (std::atomic<char*>& slot : pendingRemovals) {
    char* name = slot.load();
    if (name != nullptr && made == name && slot.compare_exchange_strong(name, nullptr)) {
      delete[] name;
      return;
    }
  }
#else
  (void)made;
#endif
}

void RemoveTemporaryFile(const std::string& made, int descriptor) {
  if (made.empty()) return;
#ifdef _WIN32
  if (descriptor >= 0) _close(descriptor);
  DeleteFileW(fs::u8path(made).c_str());
#else
  FileIdentity opened;
  FileIdentity named;
  if (descriptor < 0 ||
      (IdentityOf(descriptor, opened) && RegularFileIdentity(made, named) && opened == named)) {
    unlink(made.c_str());
  }
  ForgetTemporaryFile(made);
  if (descriptor >= 0) close(descriptor);
#endif
}

std::string TemporaryFolder(std::string& described) {
  const char* fromEnvironment = std::getenv("TMPDIR");
#ifdef _WIN32
  if (fromEnvironment == nullptr || *fromEnvironment == 0) fromEnvironment = std::getenv("TEMP");
  std::error_code problem;
  const std::string folder = (fromEnvironment != nullptr && *fromEnvironment != 0)
                                 ? std::string(fromEnvironment)
                                 : fs::temp_directory_path(problem).u8string();
  described = "the temporary folder (" + folder + ")";
  return folder;
#else
  if (fromEnvironment != nullptr && *fromEnvironment != 0) {
    described = std::string("TMPDIR (") + fromEnvironment + ")";
    return fromEnvironment;
  }
  described = "the temporary folder /tmp";
  return "/tmp";
#endif
}

std::string DescriptorPath(int descriptor, const std::string& made) {
#ifdef _WIN32
  (void)descriptor;
  return made;
#else
  (void)made;
  FileIdentity opened;
  if (!IdentityOf(descriptor, opened)) return std::string();
  for (const char* folder : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string path = folder + std::to_string(descriptor);
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 &&
        FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino)} == opened) {
      return path;
    }
  }
  return std::string();
#endif
}

bool IdentityOf(int descriptor, FileIdentity& identity) {
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION information{};
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0)
    return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
#else
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  return true;
#endif
}

bool RegularFileIdentity(const std::string& path, FileIdentity& identity) {
#ifdef _WIN32
  const HANDLE handle = CreateFileW(fs::u8path(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0 &&
                     (information.dwFileAttributes &
                      (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  CloseHandle(handle);
  identity.device = information.dwVolumeSerialNumber;
  identity.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return known;
#else
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  return true;
#endif
}

}  // namespace quarvel
