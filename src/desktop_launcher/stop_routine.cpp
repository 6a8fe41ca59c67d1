#include "desktop_launcher/stop_routine.h"

#include <thread>
#include <utility>

namespace desktop_launcher {

StopRoutine::StopRoutine(std::function<void()> shutdown, std::chrono::milliseconds pause)
    : shutdown_(std::move(shutdown)), pause_(pause) {}

void StopRoutine::stop_server() {
  if (stop_once_.test_and_set()) return;
  try {
    shutdown_();
  } catch (...) {
    std::this_thread::sleep_for(pause_);
    throw;
  }
  std::this_thread::sleep_for(pause_);
}

}  // namespace desktop_launcher
