// What the open event streams share: a count per kind of event, bumped by
// each announcement, the last seen state of the sheet files, and the number
// of open streams.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "font_app/app/glyph_cache.h"

namespace app {

class ServiceLifetime;

struct EventCounts {
  std::uint64_t sheets = 0;
  std::uint64_t config = 0;
  bool operator==(const EventCounts&) const = default;
};

class EventHub {
 public:
  using Clock = std::chrono::steady_clock;

  EventCounts counts();
  void publish_sheets_changed();
  void publish_config_changed();
  void wake_all() { cv_.notify_all(); }

  // Waits until the counts differ from `seen`, the service stops, or `timeout`.
  void wait(const EventCounts& seen, Clock::duration timeout, const ServiceLifetime& lifetime);

  // Looks at the sheet files when the last look is `interval` ago (or
  // `now_anyway`), and announces sheets-changed when their key differs from
  // the last one seen. Only one thread looks at a time.
  void poll_sheets(Clock::duration interval, bool now_anyway = false);

  // The open-stream count: a slot is taken while fewer than `limit` are open.
  bool take_stream_slot(int limit);
  void release_stream_slot() { open_streams_.fetch_sub(1); }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  EventCounts counts_;

  std::mutex poll_mutex_;
  std::optional<Clock::time_point> last_poll_;
  std::optional<GlyphCacheKey> sheets_;

  std::atomic<int> open_streams_{0};
};

}  // namespace app
