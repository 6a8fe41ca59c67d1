// The editor session: the state behind the service's routes. One session is
// made with the service and handed to every route group; nothing the routes
// share lives anywhere else.
//
// Locks, outermost first: the generation lock, then either the settings
// store's lock or the glyph cache's (never both: the store's transactions only
// change the map, and the cache refuses to load on a thread holding the
// store's lock), then the report cache's and the event hub's, which guard
// only their own members and call out to nothing.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "font_app/app/config_store.h"
#include "font_app/app/event_hub.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/service_lifetime.h"

namespace app {

// The last font report and the key of the files it was made from.
class ReportCache {
 public:
  // The cached reply when `key` matches, else null.
  nlohmann::ordered_json find(const std::string& key) {
    std::lock_guard lock(mutex_);
    return key_ == key ? reply_ : nlohmann::ordered_json();
  }
  void put(std::string key, nlohmann::ordered_json reply) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
    reply_ = std::move(reply);
  }

 private:
  std::mutex mutex_;
  std::string key_;
  nlohmann::ordered_json reply_;
};

class EditorSession {
 public:
  explicit EditorSession(std::shared_ptr<ServiceLifetime> lifetime);
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  SettingsStore& store() { return store_; }
  GlyphCache& glyphs() { return glyphs_; }
  EventHub& events() { return events_; }
  ReportCache& reports() { return reports_; }
  // One generation (and one read of its files) at a time; the outermost lock.
  std::mutex& generation() { return generation_; }
  ServiceLifetime& lifetime() { return *lifetime_; }

 private:
  std::shared_ptr<ServiceLifetime> lifetime_;
  std::mutex generation_;
  SettingsStore store_;
  GlyphCache glyphs_;
  EventHub events_;
  ReportCache reports_;
};

}  // namespace app
