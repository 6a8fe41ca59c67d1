#include "util/durable_write.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace util {

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t running = 0;
  bool closed = false;
};

// Never destroyed: writes may run on threads that outlive static destructors.
Gate& gate() {
  static Gate* g = new Gate;
  return *g;
}

}  // namespace

DurableWrite::DurableWrite() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  g.changed.wait(lock, [&] { return !g.closed || g.running > 0; });
  ++g.running;
}

DurableWrite::~DurableWrite() {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  if (--g.running == 0) g.changed.notify_all();
}

bool close_durable_writes(std::chrono::milliseconds bound) {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  g.closed = true;
  return g.changed.wait_for(lock, bound, [&] { return g.running == 0; });
}

}  // namespace util
