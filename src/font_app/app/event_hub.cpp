#include "font_app/app/event_hub.h"

#include <sys/stat.h>

#include <algorithm>

#include "font_app/app/config_store.h"
#include "font_app/app/paths.h"
#include "font_app/app/service_lifetime.h"

namespace app {

namespace {

// The settings files' stamps: the user's file and the shipped defaults.
// Both are replaced whole by renaming or rewritten in place, and either way
// one of these changes.
EventHub::ConfigStamps config_stamps() {
  EventHub::ConfigStamps out{};
  const std::filesystem::path* paths[] = {&USER_CONFIG_PATH(), &RESOURCE_CONFIG_PATH()};
  for (size_t i = 0; i < out.size(); ++i) {
    struct stat st {};
    if (::stat(paths[i]->c_str(), &st) != 0) continue;  // absent: all zero
    out[i] = {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
              static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
              static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  }
  return out;
}

}  // namespace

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
      config_stamps_ = config_stamps();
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
  try {
    // The settings are read again only when their files changed: a page
    // left open costs a few stats a poll, however large the file.
    const ConfigStamps stamps = config_stamps();
    if (!config_ || stamps != config_stamps_) {
      nlohmann::ordered_json config = peek_config();
      config_stamps_ = stamps;
      if (!config_) {
        config_ = std::move(config);
      } else if (*config_ != config) {
        config_ = std::move(config);
        announce_config_changed();
      }
    }
    key = sheet_key_for(*config_);
  } catch (const std::exception&) {
    return;  // a configuration that cannot be read: nothing to watch now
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
