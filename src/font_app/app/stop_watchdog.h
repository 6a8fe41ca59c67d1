// The bound on how long a stopping service may take to end its process.
//
// Stopping asks every request to end (the lifetime's stop flag: sheet reads,
// event streams and idle connections give up within a fraction of a second)
// and then waits for them. A few things cannot be asked: the XML parse of a
// sheet runs to its end once begun, which for a sheet of millions of
// elements takes seconds. So the process that stops arms a StopWatchdog: the
// requests get kStopGrace to end on their own, and after that the process
// ends at once anyway (end_process_now) with the status it would have had.
//
// Nothing written is lost that way. Every file write (settings, fonts, the
// web kit) goes through util::write_file_atomically, which holds a
// util::DurableWrite: before it ends the process, end_process_now lets the
// writes under way finish (for up to kDurableWriteBound) and keeps new ones
// from beginning; a file is always either its former or its new whole
// content. What a request had not yet written is not written, and its
// client gets no reply, as when any server goes away.
//
// A generation holds one DurableWrite from the end of its sheet reading to
// its last file, so its files are not left half new, half old either.
//
// So the process is gone within kStopGrace of the stop, plus the time the
// log takes to flush and the kernel to release the process's memory (a few
// milliseconds, with a sheet of two million elements parsed), unless a file
// write or a generation is under way at the deadline; it can add up to
// kDurableWriteBound. 1 s is ample for any request that can be asked to
// stop (they are asked at once, and their waits are sliced at 100 ms) and
// leaves the other half of a 2 s budget to a loaded machine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace app {

inline constexpr std::chrono::milliseconds kStopGrace{1000};
inline constexpr std::chrono::milliseconds kDurableWriteBound{10000};

// Logs `reason`, lets the file writes under way finish (see above), flushes
// and closes the log and ends the process with `status` at once: no
// destructors run and no thread is waited for.
[[noreturn]] void end_process_now(int status, std::string_view reason);

class StopWatchdog {
 public:
  explicit StopWatchdog(std::chrono::milliseconds grace = kStopGrace) : grace_(grace) {}
  // Disarms the watchdog and waits for its thread.
  ~StopWatchdog();
  StopWatchdog(const StopWatchdog&) = delete;
  StopWatchdog& operator=(const StopWatchdog&) = delete;

  // Starts the count: unless this object is destroyed within the grace
  // period, the process ends with `status` (end_process_now). Only the first
  // call counts; safe from any thread.
  void arm(int status = 0);

 private:
  std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable disarmed_cv_;
  bool armed_ = false;
  bool disarmed_ = false;
  std::thread thread_;
};

}  // namespace app
