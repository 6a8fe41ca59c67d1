// The service's log: plain lines on standard output, each written whole and
// flushed at once, so a terminal, a pipe or a file sees it as it happens and
// lines of concurrent requests never interleave.
#pragma once

#include <string_view>

namespace app {

void log_line(std::string_view line);

// The same for standard error (failures with their details).
void log_error_line(std::string_view line);

}  // namespace app
