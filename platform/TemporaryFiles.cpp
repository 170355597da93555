#include "platform/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/FileAccess.h"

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

// A hidden name after `name`, cut short enough for any file system in whole
// UTF-8 characters, with a random ending.
std::string CandidateName(const std::string& name, std::uint32_t random) {
  std::size_t kept = name.size() < 200 ? name.size() : 200;
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  std::string candidate = "." + name.substr(0, kept) + ".";
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < 6; ++i, random /= 62) candidate += kLetters[random % 62];
  return candidate;
}

// Unpredictable enough that a name cannot be planted ahead; O_EXCL makes a
// guessed one cost only another attempt.
std::uint32_t RandomNumber() {
  static std::uint32_t counter = 0;
  // Unsigned arithmetic: the tick count times the multiplier wraps on purpose.
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint32_t value = static_cast<std::uint32_t>(ticks * 2654435761u + ++counter);
  try {
    std::random_device device;
    value ^= device();
  } catch (...) {
  }
  return value;
}

#ifdef _WIN32

HANDLE HandleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// The full path the system gives an open file now (it follows the file when
// it or its folder is moved); empty when not known.
std::wstring CurrentPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::wstring();
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// The file goes when its last handle is closed, whatever its name by then.
void MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The part of a full path before its last separator.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

#else

// The files the ending signals remove. A handler may only read what is
// already there, so each slot holds a copy of the name made before the file
// exists, with its folder and its descriptor.
constexpr int kSlots = 4;
struct Pending {
  std::atomic<char*> name{nullptr};
  std::atomic<int> folder{-1};
  std::atomic<int> descriptor{-1};
};
Pending pending[kSlots];
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveAndEnd(int signalNumber) {
  for (Pending& slot : pending) {
    const char* name = slot.name.load();
    if (name == nullptr) continue;
    // Only while the name still leads to the file (fstat, fstatat and
    // unlinkat may be called in a handler).
    const int folder = slot.folder.load();
    struct stat opened {};
    struct stat named {};
    if (fstat(slot.descriptor.load(), &opened) == 0 &&
        fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      unlinkat(folder, name, 0);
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

// Called with the ending signals blocked.
void Remember(int folder, const std::string& name, int descriptor) {
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.c_str(), name.size() + 1);
  for (Pending& slot : pending) {
    if (slot.name.load() != nullptr) continue;
    slot.folder.store(folder);
    slot.descriptor.store(descriptor);
    slot.name.store(copy);
    return;
  }
  delete[] copy;  // more files than slots: this one is not cleaned up
}

void Forget(int descriptor) {
  for (Pending& slot : pending) {
    char* name = slot.name.load();
    if (name != nullptr && slot.descriptor.load() == descriptor &&
        slot.name.compare_exchange_strong(name, nullptr)) {
      delete[] name;
      return;
    }
  }
}

class BlockedEndingSignals {
 public:
  BlockedEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signalNumber : kEndingSignals) sigaddset(&ending, signalNumber);
    sigprocmask(SIG_BLOCK, &ending, &previous);
  }
  ~BlockedEndingSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

 private:
  sigset_t previous;
};

#endif

}  // namespace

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

TemporaryFile::~TemporaryFile() {
  Remove();
}

bool TemporaryFile::Make(const std::string& where, const std::string& after, int& error,
                         Sharing sharing) {
  Remove();
  folderPath = where.empty() ? std::string(".") : where;
#ifdef _WIN32
  // Delete access, shared with nobody: no other open may rename, remove or
  // replace the file while this handle is open, and the handle itself can
  // rename or remove it. Writing is shared only with a writer given the name.
  const DWORD share = FILE_SHARE_READ | (sharing == Sharing::kReadWrite ? FILE_SHARE_WRITE : 0);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = CandidateName(after, RandomNumber());
    path = folderPath + "/" + name;
    const HANDLE handle =
        CreateFileW(fs::u8path(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, share, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = ErrorNumberOf(GetLastError());
      if (error == EEXIST) continue;
      break;
    }
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
      error = errno != 0 ? errno : EMFILE;
      MarkForDeletion(handle);
      CloseHandle(handle);
      break;
    }
    madeAt = CurrentPath(handle);
    return true;
  }
  name.clear();
  path.clear();
  return false;
#else
  (void)sharing;  // a share mode is a Windows notion
  InstallHandlersOnce();
  // The folder is looked up once; the file's name is then only ever looked
  // up in it, so a path changed under us cannot lead elsewhere.
  folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = errno;
    return false;
  }
  // No signal between making the file and noting its name.
  const BlockedEndingSignals blocked;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = CandidateName(after, RandomNumber());
    descriptor =
        openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      path = folderPath + "/" + name;
      Remember(folder, name, descriptor);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  close(folder);
  folder = -1;
  return false;
#endif
}

std::string PathToDescriptor(int descriptor) {
#ifdef _WIN32
  (void)descriptor;
  return std::string();
#else
  FileIdentity opened;
  if (descriptor < 0 || !IdentityOf(descriptor, opened)) return std::string();
  for (const char* place : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string candidate = place + std::to_string(descriptor);
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 &&
        FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino)} == opened) {
      return candidate;
    }
  }
  return std::string();
#endif
}

std::string TemporaryFile::DescriptorPath() const {
#ifdef _WIN32
  return path;
#else
  return PathToDescriptor(descriptor);
#endif
}

bool TemporaryFile::NameLeadsToIt() const {
  FileIdentity opened;
  if (descriptor < 0 || !IdentityOf(descriptor, opened)) return false;
#ifdef _WIN32
  // The file itself cannot be renamed while held; a folder above it might
  // be, on a file system that allows it.
  return madeAt.empty() || CurrentPath(HandleOf(descriptor)) == madeAt;
#else
  struct stat status {};
  return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode) &&
         FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)} == opened;
#endif
}

bool TemporaryFile::RenameTo(const std::string& newName, int& error) {
#ifdef _WIN32
  // The open handle is renamed, in the folder it was made in.
  const std::wstring folderNow = FolderOf(madeAt);
  const std::wstring to = folderNow.empty()
                              ? fs::absolute(fs::u8path(folderPath + "/" + newName)).wstring()
                              : folderNow + L"\\" + fs::u8path(newName).wstring();
  std::vector<unsigned char> information(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(information.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, to.c_str(), to.size() * sizeof(wchar_t));
  if (descriptor < 0 || SetFileInformationByHandle(HandleOf(descriptor), FileRenameInfo, rename,
                                                   static_cast<DWORD>(information.size())) == 0) {
    error = descriptor < 0 ? EBADF : ErrorNumberOf(GetLastError());
    return false;
  }
#else
  if (renameat(folder, name.c_str(), folder, newName.c_str()) != 0) {
    error = errno;
    return false;
  }
#endif
  name.clear();
  Close();
  return true;
}

void TemporaryFile::Remove() {
#ifdef _WIN32
  // Through the handle: the file goes when it is closed, whatever its name.
  if (descriptor >= 0 && !name.empty()) MarkForDeletion(HandleOf(descriptor));
  name.clear();
#else
  if (descriptor >= 0 && !name.empty() && NameLeadsToIt()) unlinkat(folder, name.c_str(), 0);
  name.clear();
#endif
  Close();
}

void TemporaryFile::Abandon() {
  name.clear();
  Close();
}

void TemporaryFile::Close() {
#ifdef _WIN32
  if (descriptor >= 0) _close(descriptor);
  madeAt.clear();
#else
  if (descriptor >= 0) {
    Forget(descriptor);
    close(descriptor);
  }
  if (folder >= 0) close(folder);
  folder = -1;
#endif
  descriptor = -1;
  path.clear();
  name.clear();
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

}  // namespace quarvel
