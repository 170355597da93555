// Running a piece of a test in a child process, so that it can be held to
// limits (memory, open files) or killed when it hangs, without the test
// program itself being affected.
#pragma once

#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace quarvel {
namespace test {

// Runs `body` in a child process, which ends with its result or is killed
// after `seconds`; success when the child exited normally with `body` true.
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

}  // namespace test
}  // namespace quarvel
#endif
