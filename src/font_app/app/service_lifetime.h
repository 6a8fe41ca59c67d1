// The lifetime of one server made by create_app: whether it is stopping, and
// who wants to hear when it begins to. Long requests (event streams, the
// folder picker) watch it so that stopping the server is never held up by
// them.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace app {

class ServiceLifetime {
 public:
  bool stopping() const { return stopping_.load(); }

  // Sets the flag once and calls every listener (on the calling thread).
  void begin_stop() {
    if (stopping_.exchange(true)) return;
    std::vector<std::function<void()>> listeners;
    {
      std::lock_guard lock(mutex_);
      listeners = listeners_;
    }
    for (auto& l : listeners) l();
  }

  // `listener` runs when the server begins to stop; it must not block.
  void on_stop(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
  }

 private:
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace app
