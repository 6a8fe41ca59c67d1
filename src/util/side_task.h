// Work handed to a second thread that the caller takes back when that
// thread has not begun it by the time the result is wanted. On a machine
// whose cores are busy the second thread may wait long for its turn; the
// caller, already running, then does the work itself instead of sleeping
// until the other thread has had it, and a task left unbegun costs no more
// than the thread that never picked it up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace util {

// `Work` is called once, on one of the two threads, and must not throw (a
// task that can fail returns its failure). Without a thread to be had the
// work is done by get().
template <typename Result>
class SideTask {
 public:
  template <typename Work>
  explicit SideTask(Work work) : work_(std::move(work)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Done by get().
    }
  }
  // A task nobody asked for is not begun any more.
  ~SideTask() {
    claimed_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // The result: the work done here if the other thread has not begun it,
  // else once that thread has finished it.
  Result& get() {
    run();
    std::unique_lock lock(mutex_);
    done_changed_.wait(lock, [this] { return result_.has_value(); });
    return *result_;
  }

 private:
  void run() {
    if (claimed_.exchange(true)) return;
    Result r = work_();
    {
      std::lock_guard lock(mutex_);
      result_.emplace(std::move(r));
    }
    done_changed_.notify_all();
  }

  std::function<Result()> work_;
  std::atomic<bool> claimed_{false};
  std::mutex mutex_;
  std::condition_variable done_changed_;
  std::optional<Result> result_;
  std::thread thread_;
};

}  // namespace util
