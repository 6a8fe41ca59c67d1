#include "font_app/app/event_hub.h"

#include <algorithm>

#include "font_app/app/config_store.h"
#include "font_app/app/service_lifetime.h"

namespace app {

EventCounts EventHub::counts() {
  std::lock_guard lock(mutex_);
  return counts_;
}

void EventHub::publish_sheets_changed() {
  {
    std::lock_guard lock(mutex_);
    ++counts_.sheets;
  }
  cv_.notify_all();
  if (change_listener_) change_listener_();
}

void EventHub::publish_config_changed() {
  {
    // The settings as saved: the poll does not announce them again.
    std::lock_guard poll_lock(poll_mutex_);
    try {
      config_ = peek_config();
    } catch (const std::exception&) {
      config_.reset();
    }
  }
  announce_config_changed();
}

void EventHub::announce_config_changed() {
  {
    std::lock_guard lock(mutex_);
    ++counts_.config;
  }
  cv_.notify_all();
  if (change_listener_) change_listener_();
}

void EventHub::publish_font_ready(std::uint64_t version) {
  {
    std::lock_guard lock(mutex_);
    counts_.font = std::max(counts_.font, version);
  }
  cv_.notify_all();
}

void EventHub::wait(const EventCounts& seen, Clock::duration timeout,
                    const ServiceLifetime& lifetime) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return !(counts_ == seen) || lifetime.stopping(); });
}

void EventHub::poll_sheets(Clock::duration interval, bool now_anyway) {
  std::unique_lock poll_lock(poll_mutex_, std::try_to_lock);
  if (!poll_lock.owns_lock()) return;
  const auto now = Clock::now();
  if (!now_anyway && last_poll_ && now - *last_poll_ < interval) return;
  last_poll_ = now;
  GlyphCacheKey key;
  nlohmann::ordered_json config;
  try {
    config = peek_config();
    key = sheet_key_for(config);
  } catch (const std::exception&) {
    return;  // a configuration that cannot be read: nothing to watch now
  }
  if (!config_) {
    config_ = std::move(config);
  } else if (*config_ != config) {
    config_ = std::move(config);
    announce_config_changed();
  }
  // Only the files count here: a baseline correction is a change of the
  // configuration, announced as config-changed.
  key.corrections.clear();
  if (!sheets_) {
    sheets_ = std::move(key);
  } else if (!(*sheets_ == key)) {
    sheets_ = std::move(key);
    publish_sheets_changed();
  }
}

bool EventHub::take_stream_slot(int limit) {
  int n = open_streams_.load();
  while (n < limit)
    if (open_streams_.compare_exchange_weak(n, n + 1)) return true;
  return false;
}

}  // namespace app
