/*
 * Builds a font on a worker thread whenever changes are requested, and serves the newest result
 * over HTTP. request() raises a counter and wakes run(), which lets the burst settle, calls the
 * build function with the mutex released, then publishes the result and wakes wait_for_build().
 * One mutex guards the counters, times, stop flag and newest build; work is pending while
 * requested_ differs from handled_.
 */
#include "font_app/app/live_font.h"

#include <fmt/core.h>

#include <exception>

#include "font_app/app/error_codes.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/http_support.h"
#include "font_app/app/session.h"
#include "font_app/compiler/font_writers.h"
#include "font_app/compiler/metrics.h"
#include "font_app/settings/check.h"
#include "font_app/settings/record.h"

namespace app {

using Clock = std::chrono::steady_clock;

namespace {

// The values of live_font_failed: the failure's text as `detail`, its name
// as `detail_code` ("" when it has none) and the values that name names.
nlohmann::ordered_json live_failure_params(const LiveFont::Build& b) {
  nlohmann::ordered_json params{{"detail", b.error}, {"detail_code", b.error_code.code}};
  // The two fixed names win: a failure value named detail is dropped.
  if (b.error_code.params.is_object())
    for (const auto& [name, value] : b.error_code.params.items())
      if (!params.contains(name)) params[name] = value;
  return params;
}

}  // namespace

LiveFont::LiveFont(std::function<std::vector<uint8_t>()> build,
                   std::function<void(std::uint64_t)> on_ready)
    : build_(std::move(build)), on_ready_(std::move(on_ready)) {
  worker_ = std::thread([this] { run(); });
}

LiveFont::~LiveFont() {
  stop();
}

void LiveFont::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Callbacks run on the worker, which cannot join itself.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void LiveFont::request() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    const auto now = Clock::now();
    // Only the first request after idleness starts the maximum delay, so a steady stream cannot
    // postpone the build forever.
    if (requested_ == handled_) first_pending_ = now;
    last_request_ = now;
    ++requested_;
  }
  cv_.notify_all();
}

LiveFont::Build LiveFont::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

LiveFont::Build LiveFont::wait_for_build(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (latest_.version == 0 && requested_ == handled_) {
    // request() locks this same non-recursive mutex.
    lock.unlock();
    request();
    lock.lock();
  }
  // A failed build has a version too, so it also ends the wait.
  cv_.wait_for(lock, timeout, [&] { return latest_.version != 0 || stopping_; });
  return latest_;
}

void LiveFont::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || requested_ != handled_; });
    if (stopping_) return;
    // Until the changes have been quiet a moment, or the first of them has
    // waited long enough.
    for (;;) {
      // Recomputed after each wake, as requests move last_request_: requests at 0, 15 and 30 ms
      // give min(50, 120) = 50 ms.
      const auto due = std::min(last_request_ + kLiveFontQuiet, first_pending_ + kLiveFontMaxDelay);
      if (Clock::now() >= due || stopping_) break;
      cv_.wait_until(lock, due);
    }
    if (stopping_) return;
    // Requests arriving during the build exceed this snapshot: with covers 3 and requested_ 5, the
    // loop builds again.
    const std::uint64_t covers = requested_;
    lock.unlock();

    Build b;
    const auto started = Clock::now();
    try {
      b.ttf = std::make_shared<const std::vector<uint8_t>>(build_());
    } catch (const std::exception& e) {
      b.error = e.what();
      b.error_code = util::failure_code(e);
    }
    b.build_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

    lock.lock();
    handled_ = covers;
    // Requests made during the build left first_pending_ at the finished burst's start, so the
    // delay restarts from the newest one.
    if (requested_ != handled_) first_pending_ = last_request_;
    b.version = latest_.version + 1;
    // A failure replaces an earlier good font, so readers get the error.
    latest_ = b;
    lock.unlock();
    cv_.notify_all();
    // Called unlocked, so the callback may use latest() or request() without deadlock.
    if (on_ready_) on_ready_(b.version);
    lock.lock();
  }
}

std::vector<uint8_t> build_live_ttf(const nlohmann::ordered_json& config, GlyphCache& cache) {
  const settings::FontSettings s = settings::read_font_settings(config);
  settings::require_buildable(s);
  const SharedGlyphs glyphs = cache.glyphs(config);
  font_builder::FontMetrics m = font_builder::metrics_of(s);
  // The scale must be in m before stated_heights() receives it.
  m.scale = font_builder::compute_scale(*glyphs, m, s.scale_basis_used());
  const font_builder::StatedHeights stated = font_builder::stated_heights(*glyphs, m);
  m.cap_height = stated.cap_height;
  m.x_height = stated.x_height;
  return font_builder::ttf_in_memory(*glyphs, m, s);
}

void register_live_font_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  server.Get("/api/live-font", [session](const httplib::Request&, httplib::Response& res) {
    const LiveFont::Build b = session->live_font().wait_for_build(std::chrono::seconds(20));
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Font-Version", std::to_string(b.version));
    res.set_header("X-Build-Milliseconds", fmt::format("{:.1f}", b.build_ms));
    if (!b.ttf) {
      // Version 0 here means the wait timed out or the builder stopped first.
      if (b.version == 0)
        reply_error(res, 503, error_code::kLiveFontPending, "The live font is not built yet");
      else
        reply_error(res, 500, error_code::kLiveFontFailed,
                    "The live font could not be built: " + b.error, live_failure_params(b));
      return;
    }
    res.set_content(std::string(b.ttf->begin(), b.ttf->end()), "font/ttf");
  });
}

}  // namespace app
