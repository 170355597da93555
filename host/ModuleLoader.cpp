/*
 * Loads a shared library and finds the function it exports as BMPChecker. The library comes from a
 * given UTF-8 path, or else from a default found next to the running program. The handle is held
 * until the Module is destroyed. On Windows the export must be reachable both by name and by
 * ordinal 1, at the same address. Elsewhere a dlsym by name is enough.
 */
#include "host/ModuleLoader.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quarvel {
namespace host {
namespace {

namespace fs = std::filesystem;

fs::path ProgramDirectory() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  // A length equal to the buffer's size means the name was cut short, so it counts as failure.
  if (length == 0 || length >= 32768) return fs::path();
  return fs::path(std::wstring(buffer, length)).parent_path();
#else
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // On failure the path is empty, so DefaultModulePath falls back to the bare file name, resolved
  // against the current directory.
  return error ? fs::path() : self.parent_path();
#endif
}

// The module beside the program first, then in the installed tree's library
// directory (../lib, or ../lib/<multiarch> for a /usr install).
fs::path DefaultModulePath() {
  const fs::path directory = ProgramDirectory();
  // With the error_code, a failing exists check reads as false instead of throwing.
  std::error_code error;
  const fs::path beside = directory / kModuleFileName;
  if (fs::exists(beside, error)) return beside;
  const fs::path installed = (directory / kModuleInstallDir / kModuleFileName).lexically_normal();
  if (fs::exists(installed, error)) return installed;
  // When neither file exists, the path beside the program is returned so the load error names it.
  return beside;
}

}  // namespace

Module::~Module() {
#ifdef _WIN32
  if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
#else
  if (handle != nullptr) dlclose(handle);
#endif
}

bool Module::Load(const std::string& path, std::string& error) {
  const fs::path modulePath = path.empty() ? DefaultModulePath() : fs::u8path(path);
#ifdef _WIN32
  HMODULE module = LoadLibraryW(modulePath.wstring().c_str());
  if (module == nullptr) {
    error = "cannot load the module " + modulePath.u8string() + " (error " +
            std::to_string(GetLastError()) + ")";
    return false;
  }
  // Stored before the export check, so a module that fails the check is still freed by the
  // destructor.
  handle = module;
  // By name, and by ordinal 1: both must lead to the same function.
  auto byName = reinterpret_cast<CheckerFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "BMPChecker")));
  auto byOrdinal = reinterpret_cast<CheckerFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))));
  if (byName == nullptr || byName != byOrdinal) {
    error = "the module " + modulePath.u8string() + " does not export BMPChecker as ordinal 1";
    return false;
  }
  entry = byName;
#else
  // RTLD_NOW resolves every symbol here, so a missing dependency fails now rather than at the
  // first call. RTLD_LOCAL keeps its symbols out of libraries loaded later.
  handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load the module " + modulePath.string() + ": " +
            (reason != nullptr ? reason : "unknown error");
    return false;
  }
  void* symbol = dlsym(handle, "BMPChecker");
  if (symbol == nullptr) {
    error = "the module " + modulePath.string() + " does not export BMPChecker";
    return false;
  }
  entry = reinterpret_cast<CheckerFunction>(symbol);
#endif
  return true;
}

}  // namespace host
}  // namespace quarvel
