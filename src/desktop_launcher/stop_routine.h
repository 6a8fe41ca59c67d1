// The launcher's stop routine: shuts the server down once, then pauses.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace desktop_launcher {

class StopRoutine {
 public:
  explicit StopRoutine(std::function<void()> shutdown,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(150));

  // The first call runs the shutdown and then pauses; the pause also happens
  // when the shutdown throws, and the exception passes on after it. Every
  // later call, and every concurrent one, returns at once: the test of
  // `stop_once` and its setting are one atomic step.
  void stop_server();

  // Whether stop_server has acted (stop_once is set; it is never cleared).
  bool stopped() const { return stop_once_.test(); }

 private:
  std::function<void()> shutdown_;
  std::chrono::milliseconds pause_;
  std::atomic_flag stop_once_;
};

}  // namespace desktop_launcher
