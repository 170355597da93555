// The warning flag: the library's only process-wide state.
#include <atomic>

#include <quarvel/BmpImage.h>

namespace quarvel {
namespace {

// The library's only process-wide state. Relaxed ordering: the flag guards
// nothing but a message, so it only has to be free of data races.
std::atomic<bool> warningsEnabled{true};

}  // namespace

void EnableWarnings() {
  warningsEnabled.store(true, std::memory_order_relaxed);
}
void DisableWarnings() {
  warningsEnabled.store(false, std::memory_order_relaxed);
}
bool WarningsEnabled() {
  return warningsEnabled.load(std::memory_order_relaxed);
}

}  // namespace quarvel
