// What the open event streams share: a count per kind of event, bumped by
// each announcement, the last seen state of the sheet files and of the
// settings file, and the number of open streams.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "font_app/app/glyph_cache.h"

namespace app {

class ServiceLifetime;

struct EventCounts {
  std::uint64_t sheets = 0;
  std::uint64_t config = 0;
  std::uint64_t font = 0;  // the newest live font's version
  bool operator==(const EventCounts&) const = default;
};

class EventHub {
 public:
  using Clock = std::chrono::steady_clock;
  // Device, inode, size and modification time (s, ns) of the user's
  // settings file and of the shipped defaults; all zero for a missing file.
  using FileStamp = std::array<std::int64_t, 5>;
  using ConfigStamps = std::array<FileStamp, 2>;

  EventCounts counts();
  void publish_sheets_changed();
  void publish_config_changed();
  void publish_font_ready(std::uint64_t version);
  void wake_all() { cv_.notify_all(); }

  // `listener` runs after every sheets-changed and config-changed, on the
  // announcing thread (which may hold the settings lock); it must be quick.
  // Set once, before the service serves.
  void on_change(std::function<void()> listener) { change_listener_ = std::move(listener); }

  // Waits until the counts differ from `seen`, the service stops, or `timeout`.
  void wait(const EventCounts& seen, Clock::duration timeout, const ServiceLifetime& lifetime);

  // Looks at the sheet files when the last look is `interval` ago (or
  // `now_anyway`), and announces sheets-changed when their key differs from
  // the last one seen; and config-changed when the settings file holds other
  // settings than the service last saved or saw (edited by hand). Only one
  // thread looks at a time.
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
  std::optional<nlohmann::ordered_json> config_;
  ConfigStamps config_stamps_{};

  void announce_config_changed();

  std::atomic<int> open_streams_{0};
  std::function<void()> change_listener_;
};

}  // namespace app
