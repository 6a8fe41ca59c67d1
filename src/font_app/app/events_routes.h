// GET /api/events: a Server-Sent Events stream that tells the page when to
// refresh itself.
//
//   event: sheets-changed   either configured sheet file changed (its
//                           modification time moved, it appeared or vanished)
//                           or a sheet path changed: the next glyph list
//                           reads the sheets anew
//   event: config-changed   the configuration was saved by a change
//   event: font-ready       a new live font is ready (live_font.h); its
//                           data is {"version": N}
//
// The data of the other events is "{}". Comment lines (": ...") keep an idle stream
// alive. A stream ends by itself after a while (the browser's EventSource
// then reconnects); at most kMaxEventStreams are open at once, and a request
// beyond that is answered 503.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace app {

class ServiceLifetime;

inline constexpr int kMaxEventStreams = 8;
inline constexpr std::chrono::seconds kDefaultEventStreamDuration{300};
inline constexpr std::chrono::seconds kEventHeartbeat{5};
// How often the sheet files are looked at while a stream is open.
inline constexpr std::chrono::milliseconds kSheetPollInterval{100};

// Announces a change of the configuration to every open stream.
void publish_config_changed();

// Announces live font `version` to every open stream.
void publish_font_ready(std::uint64_t version);

// `listener` is called after every change announced (configuration saved,
// sheets changed), on the announcing thread; it must not block. One
// listener; null removes it.
void set_change_listener(void (*listener)());

// How long one stream lasts: kDefaultEventStreamDuration, or
// KESTRELLE_EVENTS_MAX_SECONDS when that holds a number of seconds above 0.
std::chrono::milliseconds event_stream_duration();

// Also makes every successful save of the configuration publish config-changed.
void register_events_routes(httplib::Server& server, std::shared_ptr<ServiceLifetime> lifetime);

}  // namespace app
