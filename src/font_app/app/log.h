// The service's log: plain lines on standard output, each written whole and
// flushed at once, so a terminal, a pipe or a file sees it as it happens and
// lines of concurrent requests never interleave.
#pragma once

#include <string_view>

namespace app {

void log_line(std::string_view line);

// The same for standard error (failures with their details).
void log_error_line(std::string_view line);

// For a process about to end with _exit: waits for a line being written,
// flushes both streams, and keeps every later line out (their writers wait
// until the process is gone), so the log never ends in half a line.
void close_log();

}  // namespace app
