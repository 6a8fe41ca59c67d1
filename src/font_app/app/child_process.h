// A child program run without a shell, with its standard output and
// standard error captured and a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace app {

struct ChildResult {
  int exit_status = 0;  // the exit status, or 128 + the signal that ended it
  std::string out;      // standard output, as bytes (at most kMaxChildOutput kept)
  std::string err;      // standard error, likewise
};

inline constexpr size_t kMaxChildOutput = 1024 * 1024;

// Runs argv[0] (looked up in PATH when it holds no '/') with the arguments
// argv[1..], standard input from /dev/null, in a process group of its own.
// Throws KindedError:
//   "ChildStartError" when the program cannot be started;
//   "TimeoutExpired" when it has not ended after `limit`;
//   "Interrupted" when `interrupted` returns true while waiting (it is asked
//   about ten times a second).
// In the last two cases the child's process group is killed and the child
// reaped before the throw.
ChildResult run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const std::function<bool()>& interrupted = {});

}  // namespace app
