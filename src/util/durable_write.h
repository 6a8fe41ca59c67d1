// Writes that a process ending itself at once (with _exit, skipping the
// usual shutdown) must not cut short. Each such write holds a DurableWrite
// for as long as it runs; write_file_atomically holds one around every file
// it writes, and a write of several files (a font generation) holds one for
// all of them. A process about to end that way first calls
// close_durable_writes: it waits for the writes under way, and once none is
// left none begins, so no write is cut in the middle and none is answered
// as done without having happened.
#pragma once

#include <chrono>

namespace util {

class DurableWrite {
 public:
  // After close_durable_writes, begins only while another write is under
  // way (it may be part of that one: the files of a generation are written
  // on threads of their own); else blocks for good, as the process is
  // ending and the write must not begin.
  DurableWrite();
  ~DurableWrite();
  DurableWrite(const DurableWrite&) = delete;
  DurableWrite& operator=(const DurableWrite&) = delete;
};

// Keeps later DurableWrites from beginning (see above), then waits up to
// `bound` for those under way to end. True when none is left; false when
// the bound was hit (the caller says so before it ends the process).
// Cannot be undone.
bool close_durable_writes(std::chrono::milliseconds bound);

}  // namespace util
