// Running a test body in a child process, optionally with its address space
// capped, so that a crash, a hang or running out of memory stays there.
#pragma once

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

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

// How a program is started: where its standard output and error go, a cap on the
// size of the files it writes, and the folder TMPDIR names (when not empty).
struct Launch {
  std::string output = "/dev/null";
  std::string errors = "/dev/null";
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::string temporaryFolder;
};

// Runs a program; its exit status, or -1
// when it did not exit normally. SIGXFSZ keeps its default action, which ends
// a program that writes past the cap, unless the program ignores it itself.
inline int RunProgram(const std::vector<std::string>& arguments, const Launch& launch = Launch()) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (launch.temporaryFolder.empty() || std::string(*variable).rfind("TMPDIR=", 0) != 0) {
      variables.emplace_back(*variable);
    }
  }
  if (!launch.temporaryFolder.empty()) variables.push_back("TMPDIR=" + launch.temporaryFolder);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int out = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(launch.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        (launch.fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0)) {
      _exit(126);
    }
    signal(SIGXFSZ, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace test
}  // namespace quarvel

#endif  // !_WIN32
