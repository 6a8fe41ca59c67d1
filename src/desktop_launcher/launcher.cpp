#include "desktop_launcher/launcher.h"

#include <glib-unix.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "desktop_launcher/app_window.h"
#include "desktop_launcher/dev_mode.h"
#include "desktop_launcher/free_port.h"
#include "desktop_launcher/server_thread.h"
#include "desktop_launcher/stop_routine.h"
#include "font_app/app/server.h"

namespace desktop_launcher {
namespace {

// What the signal sources need; they run as ordinary code on the main thread.
struct SignalContext {
  const char* name;
  StopRoutine* stop;
  std::exception_ptr* failure;
};

gboolean on_stop_signal(gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  if (context->stop->stopped()) {
    std::cout << "Received " << context->name << ": the server is already stopped" << std::endl;
    return G_SOURCE_CONTINUE;
  }
  std::cout << "Received " << context->name
            << ": stopping the server; the window stays open until it is closed" << std::endl;
  try {
    context->stop->stop_server();
  } catch (const std::exception& e) {
    std::cerr << "Error: stopping the server failed: " << e.what() << std::endl;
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

  ServerThread server(HOST, port, settings);
  server.start();

  const std::string url = fmt::format("http://{}:{}", HOST, port);
  std::cout << APP_TITLE << " running on " << url << (dev_mode ? " (development mode)" : "")
            << std::endl;

  StopRoutine stop([&server] {
    server.shutdown();
    std::cout << "Server stopped" << std::endl;
  });

  std::exception_ptr signal_failure;
  SignalContext sigterm{"SIGTERM", &stop, &signal_failure};
  SignalContext sigint{"SIGINT", &stop, &signal_failure};
  g_unix_signal_add(SIGTERM, on_stop_signal, &sigterm);
  g_unix_signal_add(SIGINT, on_stop_signal, &sigint);

  WindowSpec spec{APP_TITLE, url, APP_WIDTH, APP_HEIGHT, APP_MIN_WIDTH, APP_MIN_HEIGHT};
  std::unique_ptr<AppWindow> window = create_app_window(spec);
  window->add_closing_handler([&stop] { stop.stop_server(); });

  try {
    window->run(dev_mode);
  } catch (...) {
    stop.stop_server();
    throw;
  }
  stop.stop_server();
  if (signal_failure) std::rethrow_exception(signal_failure);
  return 0;
}

}  // namespace

int run_desktop_app(int argc, char** argv) {
  CLI::App cli{"Run Kestrelle Font Converter desktop app", "kestrelle"};
  cli.failure_message(CLI::FailureMessage::help);
  bool dev_switch = false;
  cli.add_flag("--dev", dev_switch, "Enable development mode");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = cli.exit(e);
    return status == 0 ? 0 : 2;
  }

  try {
    return run(dev_switch);
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace desktop_launcher
