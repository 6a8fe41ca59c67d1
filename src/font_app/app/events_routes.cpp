#include "font_app/app/events_routes.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "font_app/app/config_store.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/http_support.h"
#include "font_app/app/paths.h"
#include "font_app/app/service_lifetime.h"
#include "util/number_reading.h"
#include "util/regular_file.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

struct EventCounts {
  std::uint64_t sheets = 0;
  std::uint64_t config = 0;
  bool operator==(const EventCounts&) const = default;
};

// The configuration as the next request would see it, read without writing
// anything: the user's file merged over the resource defaults, sanitised.
// Files are replaced whole by renaming, so no lock is needed to read them.
Config peek_config() {
  Config defaults = _resource_default_config();
  Config user = Config::object();
  try {
    Config parsed = Config::parse(util::read_regular_file(USER_CONFIG_PATH()), nullptr, false);
    if (parsed.is_object()) user = std::move(parsed);
  } catch (const util::FileReadError&) {
    // no user file yet, or none that can be read: the defaults alone
  }
  Config merged = _deep_merge(defaults, user);
  return _sanitize_leaked_paths(merged);
}

// What the open streams share: a count per kind of event, bumped by each
// announcement, and the last seen state of the sheet files.
class EventHub {
 public:
  EventCounts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

  void publish_sheets_changed() {
    {
      std::lock_guard lock(mutex_);
      ++counts_.sheets;
    }
    cv_.notify_all();
  }

  void publish_config_changed() {
    {
      std::lock_guard lock(mutex_);
      ++counts_.config;
    }
    cv_.notify_all();
  }

  void wake_all() { cv_.notify_all(); }

  // Waits until the counts differ from `seen`, `stop` says so, or `timeout`.
  void wait(const EventCounts& seen, Clock::duration timeout, const ServiceLifetime& lifetime) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return !(counts_ == seen) || lifetime.stopping(); });
  }

  // Looks at the sheet files when the last look is kSheetPollInterval ago
  // (or `now_anyway`), and announces sheets-changed when a file seen last
  // time changed on disk. Other sheet paths (another folder chosen) are a
  // change of the configuration, announced as config-changed when it is
  // saved; they only become the files watched. Only one thread looks at a
  // time.
  void poll_sheets(bool now_anyway = false) {
    std::unique_lock poll_lock(poll_mutex_, std::try_to_lock);
    if (!poll_lock.owns_lock()) return;
    const auto now = Clock::now();
    if (!now_anyway && last_poll_ && now - *last_poll_ < kSheetPollInterval) return;
    last_poll_ = now;
    GlyphCacheKey key;
    try {
      key = sheet_key_for(peek_config());
    } catch (const std::exception&) {
      return;  // a configuration that cannot be read: nothing to watch now
    }
    // Only the files count here: a baseline correction is a change of the
    // configuration, announced as config-changed.
    key.corrections.clear();
    if (!sheets_) {
      sheets_ = std::move(key);
    } else if (!(*sheets_ == key)) {
      const bool same_files = sheets_->en_path == key.en_path && sheets_->ru_path == key.ru_path;
      sheets_ = std::move(key);
      if (same_files) publish_sheets_changed();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  EventCounts counts_;

  std::mutex poll_mutex_;
  std::optional<Clock::time_point> last_poll_;
  std::optional<GlyphCacheKey> sheets_;
};

EventHub& event_hub() {
  static EventHub hub;
  return hub;
}

std::atomic<int> open_streams{0};

bool take_stream_slot() {
  int n = open_streams.load();
  while (n < kMaxEventStreams)
    if (open_streams.compare_exchange_weak(n, n + 1)) return true;
  return false;
}

struct StreamState {
  EventCounts seen;
  Clock::time_point started;
  Clock::time_point last_write;
  Clock::duration duration;
  bool greeted = false;
};

constexpr std::string_view kGreeting = "retry: 2000\n: connected\n\n";
constexpr std::string_view kSheetsChanged = "event: sheets-changed\ndata: {}\n\n";
constexpr std::string_view kConfigChanged = "event: config-changed\ndata: {}\n\n";
constexpr std::string_view kHeartbeat = ": heartbeat\n\n";

// One turn of a stream: waits a little for an announcement, then writes
// what there is to say. Returns false when the client is gone.
bool stream_turn(StreamState& state, httplib::DataSink& sink, const ServiceLifetime& lifetime) {
  EventHub& hub = event_hub();
  auto write = [&](std::string_view text) {
    state.last_write = Clock::now();
    return sink.write(text.data(), text.size());
  };
  if (lifetime.stopping() || Clock::now() - state.started >= state.duration) {
    sink.done();
    return true;
  }
  if (!state.greeted) {
    state.greeted = true;
    hub.poll_sheets(true);  // the state to compare with from here on
    state.seen = hub.counts();
    return write(kGreeting);
  }
  hub.wait(state.seen, std::chrono::milliseconds(250), lifetime);
  hub.poll_sheets();
  const EventCounts now = hub.counts();
  std::string out;
  if (now.sheets != state.seen.sheets) out += kSheetsChanged;
  if (now.config != state.seen.config) out += kConfigChanged;
  state.seen = now;
  if (out.empty() && Clock::now() - state.last_write >= kEventHeartbeat) out = kHeartbeat;
  return out.empty() || write(out);
}

void get_events(const httplib::Request&, httplib::Response& res,
                const std::shared_ptr<ServiceLifetime>& lifetime) {
  if (lifetime->stopping()) {
    reply_error(res, 503, error_code::kServiceStopping, "The service is stopping");
    return;
  }
  if (!take_stream_slot()) {
    res.set_header("Retry-After", "10");
    reply_error(res, 503, error_code::kTooManyStreams,
                "Too many event streams are open; try again later");
    return;
  }
  auto state = std::make_shared<StreamState>();
  state->started = state->last_write = Clock::now();
  state->duration = event_stream_duration();
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [state, lifetime](size_t, httplib::DataSink& sink) {
        return stream_turn(*state, sink, *lifetime);
      },
      [](bool) { open_streams.fetch_sub(1); });
}

}  // namespace

void publish_config_changed() {
  event_hub().publish_config_changed();
}

std::chrono::milliseconds event_stream_duration() {
  if (const char* text = std::getenv("KESTRELLE_EVENTS_MAX_SECONDS")) {
    auto seconds = util::parse_decimal_text(text);
    if (seconds && *seconds > 0 && *seconds < 1e9)
      return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*seconds * 1000.0)));
  }
  return kDefaultEventStreamDuration;
}

void register_events_routes(httplib::Server& server, std::shared_ptr<ServiceLifetime> lifetime) {
  set_config_saved_listener(&publish_config_changed);
  lifetime->on_stop([] { event_hub().wake_all(); });
  server.Get("/api/events", [lifetime](const httplib::Request& req, httplib::Response& res) {
    get_events(req, res, lifetime);
  });
}

}  // namespace app
