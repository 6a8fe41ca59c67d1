#include "desktop_launcher/launcher.h"

#include <glib-unix.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "desktop_launcher/app_window.h"
#include "desktop_launcher/dev_mode.h"
#include "desktop_launcher/free_port.h"
#include "desktop_launcher/server_thread.h"
#include "desktop_launcher/stop_routine.h"
#include "font_app/app/server.h"
#include "font_app/app/stop_watchdog.h"

namespace desktop_launcher {
namespace {

// One whole line at a time, flushed: request threads write log lines too, and
// a test reads the output through a pipe.
void print_line(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

// What the signal sources need; they run as ordinary code on the main thread.
struct SignalContext {
  const char* name;
  StopRoutine* stop;
  std::exception_ptr* failure;
};

gboolean on_stop_signal(gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  if (context->stop->stopped()) {
    print_line(stdout, fmt::format("Received {}: the server is already stopped", context->name));
    return G_SOURCE_CONTINUE;
  }
  print_line(stdout, fmt::format("Received {}: stopping the server; the window stays open until "
                                 "it is closed",
                                 context->name));
  try {
    context->stop->stop_server();
  } catch (const std::exception& e) {
    print_line(stderr, fmt::format("Error: stopping the server failed: {}", e.what()));
    if (!*context->failure) *context->failure = std::current_exception();
  }
  return G_SOURCE_CONTINUE;
}

int run(bool dev_switch) {
  const bool dev_mode = decide_dev_mode_from_env(dev_switch);
  disable_web_sandbox_if_unusable();

  const int port = find_free_port();

  app::RunSettings settings;
  settings.env_name = dev_mode ? "development" : "production";
  settings.debug = dev_mode;

  // Armed once the process is to end (the window closes): whatever still
  // runs kStopGrace later is given up and the process ends (stop_watchdog.h).
  // Declared before the server, so that it also bounds the server's end.
  app::StopWatchdog ending;
  ServerThread server(HOST, port, settings);
  server.start();

  const std::string url = fmt::format("http://{}:{}", HOST, port);
  print_line(stdout, fmt::format("{} running on {}{}", APP_TITLE, url,
                                 dev_mode ? " (development mode)" : ""));

  // A request that does not end within the grace period (a long sheet read)
  // does not hold the stop up: the server no longer accepts connections, and
  // the request ends on its own or with the process.
  StopRoutine stop([&server] {
    if (server.shutdown_within(app::kStopGrace))
      print_line(stdout, "Server stopped");
    else
      print_line(stdout, "Server stopped; a request still running ends on its own");
  });

  std::exception_ptr signal_failure;
  SignalContext sigterm{"SIGTERM", &stop, &signal_failure};
  SignalContext sigint{"SIGINT", &stop, &signal_failure};
  g_unix_signal_add(SIGTERM, on_stop_signal, &sigterm);
  g_unix_signal_add(SIGINT, on_stop_signal, &sigint);

  WindowSpec spec{APP_TITLE, url, APP_WIDTH, APP_HEIGHT, APP_MIN_WIDTH, APP_MIN_HEIGHT};
  std::unique_ptr<AppWindow> window = create_app_window(spec);
  window->add_closing_handler([&stop, &ending] {
    ending.arm(0);
    stop.stop_server();
  });

  try {
    window->run(dev_mode);
  } catch (...) {
    ending.arm(1);
    stop.stop_server();
    throw;
  }
  ending.arm(0);
  stop.stop_server();
  if (signal_failure) std::rethrow_exception(signal_failure);
  return 0;
}

}  // namespace

int run_desktop_app(int argc, char** argv) {
  CLI::App cli{"Run Kestrelle Font Converter desktop app", "kestrelle"};
  cli.failure_message(CLI::FailureMessage::help);
  bool dev_switch = false;
  // A switch without a value: "--dev=false" is rejected like any other argument.
  cli.add_flag("--dev", dev_switch, "Enable development mode")->disable_flag_override();
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = cli.exit(e);
    return status == 0 ? 0 : 2;
  }

  try {
    return run(dev_switch);
  } catch (const std::exception& e) {
    print_line(stderr, fmt::format("Error: {}", e.what()));
    return 1;
  }
}

}  // namespace desktop_launcher
