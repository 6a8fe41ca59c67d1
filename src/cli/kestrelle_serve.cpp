// kestrelle-serve: the editor service on its own, without a window.
// PORT (default 5000) picks the port on 127.0.0.1; SIGINT or SIGTERM stop it,
// and the process ends within the bound of stop_watchdog.h (about 1 s)
// whatever it was doing.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/core.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "font_app/app/log.h"
#include "font_app/app/paths.h"
#include "font_app/app/server.h"
#include "font_app/app/stop_watchdog.h"
#include "util/unicode.h"

namespace {

constexpr int kDefaultPort = 5000;
constexpr const char* kHost = "127.0.0.1";

// A whole decimal number, white space around it and a leading + allowed.
std::optional<int> parse_port(const std::string& raw) {
  std::string text = util::strip_unicode_whitespace(raw);
  std::string_view s = text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

int main() {
  int port = kDefaultPort;
  if (const char* env = std::getenv("PORT")) {
    auto parsed = parse_port(env);
    if (!parsed) {
      std::string msg = fmt::format("Error: PORT must be a whole number from 1 to 65535, not {}",
                                    util::quoted_literal(env));
      app::log_error_line(msg);
      return 2;
    }
    port = *parsed;
  }

  // SIGINT and SIGTERM are taken by sigwait below; every thread started from
  // here on inherits the blocked mask, so none of them is interrupted.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const std::string rule(60, '=');
  app::log_line(rule);
  app::log_line(fmt::format("  {}", app::APP_TITLE));
  app::log_line(fmt::format("  Open: http://{}:{}", kHost, port));
  app::log_line(rule);

  app::RunSettings settings;
  settings.debug = true;
  auto server = app::create_app(settings);
  errno = 0;
  if (!server->bind_to_port(kHost, port)) {
    int err = errno;
    app::log_error_line(
        fmt::format("Error: cannot listen on {}:{}{}. Another program may be using the port; "
                    "start with PORT set to a free port.",
                    kHost, port, err ? fmt::format(" ({})", std::strerror(err)) : std::string()));
    return 1;
  }

  std::atomic<bool> stopping{false};
  std::atomic<bool> serve_failed{false};
  std::thread serving([&] {
    server->listen_after_bind();
    if (!stopping) {
      serve_failed = true;
      kill(getpid(), SIGTERM);  // wakes the sigwait below
    }
  });

  // Armed when the stop begins: whatever still runs kStopGrace later is
  // given up and the process ends (stop_watchdog.h).
  app::StopWatchdog watchdog;
  int sig = 0;
  sigwait(&stop_signals, &sig);
  watchdog.arm(serve_failed ? 1 : 0);
  stopping = true;
  server->stop();
  serving.join();
  // The routes' state goes with the server: its threads (the live font's
  // builder) are stopped and waited for here, still under the watchdog.
  server.reset();
  if (serve_failed) {
    app::log_error_line("Error: the server stopped serving unexpectedly");
    return 1;
  }
  return 0;
}
