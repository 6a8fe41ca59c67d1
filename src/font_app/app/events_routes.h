// GET /api/events: a Server-Sent Events stream that tells the page when to
// refresh itself.
//
//   event: sheets-changed   either configured sheet file changed (its
//                           modification time moved, it appeared or vanished)
//                           or a sheet path changed: the next glyph list
//                           reads the sheets anew
//   event: config-changed   the configuration was saved by a change
//
// Each event's data is "{}". Comment lines (": ...") keep an idle stream
// alive. A stream ends by itself after a while (the browser's EventSource
// then reconnects); at most kMaxEventStreams are open at once, and a request
// beyond that is answered 503.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace app {

class EditorSession;

inline constexpr int kMaxEventStreams = 8;
inline constexpr std::chrono::seconds kDefaultEventStreamDuration{300};
inline constexpr std::chrono::seconds kEventHeartbeat{5};
// How often the sheet files are looked at while a stream is open.
inline constexpr std::chrono::milliseconds kSheetPollInterval{400};

// How long one stream lasts: kDefaultEventStreamDuration, or
// KESTRELLE_EVENTS_MAX_SECONDS when that holds a number of seconds above 0.
std::chrono::milliseconds event_stream_duration();

// The session's event hub carries the announcements: every save of the
// settings store publishes config-changed (see EditorSession).
void register_events_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
