// Running a test body in a child process, optionally with its address space
// capped, so that a crash, a hang or running out of memory stays there.
#pragma once

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

// Sanitizer runtimes reserve terabytes of address space, so an address-space
// limit cannot measure what the library itself takes there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QUARVEL_SANITIZED 1
#endif
#endif

namespace quarvel {
namespace test {

// Runs `body` in a child process, which ends with its result or is killed
// after `seconds`; true when the child exited normally with `body` true.
// `addressSpace` (bytes, 0 for none) caps the child's memory.
inline ::testing::AssertionResult InChild(const std::function<bool()>& body, unsigned seconds,
                                          rlim_t addressSpace = 0) {
  std::fflush(nullptr);  // or the child's exit may print the parent's buffers again
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    alarm(seconds);
    if (addressSpace != 0) {
      const rlimit limit{addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    }
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid";
  if (WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "child killed by signal " << WTERMSIG(status)
                                         << (WTERMSIG(status) == SIGALRM ? " (hung)" : "");
  }
  if (WEXITSTATUS(status) != 0) {
    return ::testing::AssertionFailure() << "child exited with " << WEXITSTATUS(status);
  }
  return ::testing::AssertionSuccess();
}

#if !defined(QUARVEL_SANITIZED)
// Whether an address-space limit makes allocations fail. qemu's user-mode
// emulator, which runs the ARM and s390x suites, accepts the limit but does
// not enforce it.
inline bool LimitIsEnforced(rlim_t addressSpace) {
  return static_cast<bool>(InChild(
      [&] {
        void* volatile probe = std::malloc(static_cast<std::size_t>(2 * addressSpace));
        const bool refused = probe == nullptr;
        std::free(probe);
        return refused;
      },
      10, addressSpace));
}

// Caps this process's address space at what it uses now plus `extra` bytes.
inline bool LimitAddressSpaceToCurrentPlus(rlim_t extra) {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  const bool read = statm != nullptr && std::fscanf(statm, "%lu", &pages) == 1;
  if (statm != nullptr) std::fclose(statm);
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{used + extra, used + extra};
  return read && setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

}  // namespace test
}  // namespace quarvel

#endif  // !_WIN32
