#include "font_app/app/stop_watchdog.h"

#include <unistd.h>

#include <fmt/format.h>

#include <system_error>

#include "font_app/app/log.h"
#include "util/durable_write.h"

namespace app {

void end_process_now(int status, std::string_view reason) {
  log_line(reason);
  if (!util::close_durable_writes(kDurableWriteBound))
    log_error_line(fmt::format(
        "Error: a file was still being written {} s after the stop; it is left as it was before",
        std::chrono::duration_cast<std::chrono::seconds>(kDurableWriteBound).count()));
  close_log();
  ::_exit(status);
}

StopWatchdog::~StopWatchdog() {
  {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
  }
  disarmed_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StopWatchdog::arm(int status) {
  std::lock_guard lock(mutex_);
  if (armed_ || disarmed_) return;
  armed_ = true;
  try {
    thread_ = std::thread([this, status] {
      {
        std::unique_lock lock(mutex_);
        if (disarmed_cv_.wait_for(lock, grace_, [this] { return disarmed_; })) return;
      }
      end_process_now(status, fmt::format("Stopping: what is still running {:.1f} s after the stop "
                                          "is given up",
                                          std::chrono::duration<double>(grace_).count()));
    });
  } catch (const std::system_error&) {
    // No thread to be had: the stop goes on unwatched, as it would without
    // the watchdog.
    log_error_line("Warning: no thread for the stop watchdog; stopping may take longer");
  }
}

}  // namespace app
