// Writes that a process ending itself at once (with _exit, skipping the
// usual shutdown) must not cut short. Each such write holds a DurableWrite
// for as long as it runs; write_file_atomically holds one around every file
// it writes. A process about to end that way first calls
// close_durable_writes: it waits for the writes under way, and the writes
// that would begin after it never begin, so no write is cut in the middle
// and none is answered as done without having happened.
#pragma once

#include <chrono>

namespace util {

class DurableWrite {
 public:
  // Blocks for good once close_durable_writes was called: the process is
  // ending, and the write must not begin.
  DurableWrite();
  ~DurableWrite();
  DurableWrite(const DurableWrite&) = delete;
  DurableWrite& operator=(const DurableWrite&) = delete;
};

// Keeps every later DurableWrite from beginning, then waits up to `bound`
// for those under way to end. True when none is left; false when the bound
// was hit (the caller says so before it ends the process). Cannot be undone.
bool close_durable_writes(std::chrono::milliseconds bound);

}  // namespace util
