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
#include "font_app/app/session.h"
#include "util/number_reading.h"
#include "util/regular_file.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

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
bool stream_turn(StreamState& state, httplib::DataSink& sink, EventHub& hub,
                 const ServiceLifetime& lifetime) {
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
    hub.poll_sheets(kSheetPollInterval, true);  // the state to compare with from here on
    state.seen = hub.counts();
    return write(kGreeting);
  }
  hub.wait(state.seen, std::chrono::milliseconds(250), lifetime);
  hub.poll_sheets(kSheetPollInterval);
  const EventCounts now = hub.counts();
  std::string out;
  if (now.sheets != state.seen.sheets) out += kSheetsChanged;
  if (now.config != state.seen.config) out += kConfigChanged;
  state.seen = now;
  if (out.empty() && Clock::now() - state.last_write >= kEventHeartbeat) out = kHeartbeat;
  return out.empty() || write(out);
}

void get_events(httplib::Response& res, const std::shared_ptr<EditorSession>& session) {
  if (session->lifetime().stopping()) {
    reply_error(res, 503, "The service is stopping");
    return;
  }
  if (!session->events().take_stream_slot(kMaxEventStreams)) {
    res.set_header("Retry-After", "10");
    reply_error(res, 503, "Too many event streams are open; try again later");
    return;
  }
  auto state = std::make_shared<StreamState>();
  state->started = state->last_write = Clock::now();
  state->duration = event_stream_duration();
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [state, session](size_t, httplib::DataSink& sink) {
        return stream_turn(*state, sink, session->events(), session->lifetime());
      },
      [session](bool) { session->events().release_stream_slot(); });
}

}  // namespace

std::chrono::milliseconds event_stream_duration() {
  if (const char* text = std::getenv("KESTRELLE_EVENTS_MAX_SECONDS")) {
    auto seconds = util::parse_decimal_text(text);
    if (seconds && *seconds > 0 && *seconds < 1e9)
      return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*seconds * 1000.0)));
  }
  return kDefaultEventStreamDuration;
}

void register_events_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  server.Get("/api/events", [session](const httplib::Request&, httplib::Response& res) {
    get_events(res, session);
  });
}

}  // namespace app
