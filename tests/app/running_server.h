// A test server: the whole application on a free loopback port.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "font_app/app/server.h"

namespace app_test {

// The application served on a free loopback port for the life of the object.
struct RunningServer {
  RunningServer() : server(app::create_app(app::RunSettings{})) {
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    serving = std::thread([this] { server->listen_after_bind(); });
    for (int i = 0; i < 3000 && !server->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~RunningServer() {
    server->stop();
    if (serving.joinable()) serving.join();
  }
  std::unique_ptr<httplib::Server> server;
  std::thread serving;
  int port = 0;
};

}  // namespace app_test
