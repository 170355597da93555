// Loading the BMPChecker module at run time and finding its export.
#pragma once

#include <cstdint>
#include <string>

namespace quarvel {
namespace host {

#ifdef _WIN32
constexpr const char* kModuleFileName = "ZIDUVIDEZUDIZADUV.dll";
#else
constexpr const char* kModuleFileName = "ZIDUVIDEZUDIZADUV.so";
#endif

// Where an installed tree keeps the module, relative to the program's
// directory (the build passes the library directory it installs to).
#ifdef QUARVEL_MODULE_INSTALL_DIR
constexpr const char* kModuleInstallDir = QUARVEL_MODULE_INSTALL_DIR;
#else
constexpr const char* kModuleInstallDir = "../lib";
#endif

using CheckerFunction = std::int32_t (*)(const char16_t*, const char16_t*);

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // Loads `path` (UTF-8), or, when it is empty, the module beside this
  // program or in kModuleInstallDir. On failure `error` says why.
  bool Load(const std::string& path, std::string& error);
  std::int32_t Call(const char16_t* input, const char16_t* output) const {
    return entry(input, output);
  }

 private:
  void* handle = nullptr;
  CheckerFunction entry = nullptr;
};

}  // namespace host
}  // namespace quarvel
