// The live font: a TrueType font built in memory from the configuration and
// the sheets as they are now, so that the page's sample and kerning preview
// follow every change without Generate and without writing any file.
//
// A change (a saved configuration, a sheet file changed on disk) asks for a
// build; the builder waits until changes have been quiet for kLiveFontQuiet
// (at most kLiveFontMaxDelay after the first of them), then builds once for
// all of them: the newest change wins, none is built twice. Each finished
// build gets the next version number and is announced to `on_ready`.
//
//   GET /api/live-font[?v=N]   the newest font (font/ttf), its version in
//                              X-Font-Version; waits for the first build
//                              when none is done yet
//
// The live font's state is this one object, a member of the editor session.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/coded_error.h"

namespace app {

inline constexpr std::chrono::milliseconds kLiveFontQuiet{20};
inline constexpr std::chrono::milliseconds kLiveFontMaxDelay{120};

class LiveFont {
 public:
  struct Build {
    std::uint64_t version = 0;                        // 0: nothing built yet
    std::shared_ptr<const std::vector<uint8_t>> ttf;  // null when the build failed
    std::string error;                                // why it failed
    util::FailureCode error_code;                     // and its name, when it has one
    double build_ms = 0.0;
  };

  // `build()` makes the font (it throws on failure); `on_ready(version)` is
  // called after each build. Both run on the builder's own thread.
  LiveFont(std::function<std::vector<uint8_t>()> build,
           std::function<void(std::uint64_t)> on_ready);
  ~LiveFont();
  LiveFont(const LiveFont&) = delete;
  LiveFont& operator=(const LiveFont&) = delete;

  // Something the font depends on changed. Never blocks.
  void request();

  // The newest build.
  Build latest() const;

  // The newest build once there is one (asking for it when none was asked
  // for), or the empty build after `timeout`.
  Build wait_for_build(std::chrono::milliseconds timeout);

  // Stops the builder; later requests are ignored.
  void stop();

 private:
  void run();

  std::function<std::vector<uint8_t>()> build_;
  std::function<void(std::uint64_t)> on_ready_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t requested_ = 0;  // requests so far
  std::uint64_t handled_ = 0;    // requests the newest build covers
  std::chrono::steady_clock::time_point first_pending_{}, last_request_{};
  Build latest_;
  bool stopping_ = false;
  std::thread worker_;
};

class GlyphCache;
class EditorSession;

// The TrueType font of `config` and the cache's sheets, built in memory as
// build_fonts would build the TTF (no hinting, no files).
std::vector<uint8_t> build_live_ttf(const nlohmann::ordered_json& config, GlyphCache& glyphs);

void register_live_font_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
