// The thread that owns and runs the editor service's HTTP server.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "font_app/app/server.h"

namespace desktop_launcher {

// The server could not be bound to its address (for instance because another
// process holds the port). The message names the address and the system error.
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ServerThread {
 public:
  // Creates the service's server with `settings` and binds it to host:port.
  // When the constructor returns the socket accepts connections; they are
  // answered once run() serves. Throws BindError when the bind fails.
  ServerThread(std::string host, int port, const app::RunSettings& settings);
  // The same with a server made elsewhere (tests bring their own routes).
  ServerThread(std::string host, int port, std::unique_ptr<httplib::Server> server);

  // Stops a server that still serves and waits for its thread.
  ~ServerThread();

  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  // Starts the thread, whose body is run(). Once only.
  void start();

  // Serves requests until shutdown() stops the server, then returns.
  void run();

  // Asks the server to stop and returns once run() has returned, which is
  // after the requests in progress have been answered. Called from another
  // thread than the server thread; further calls return at once. A thread
  // that was never started is started here, so that its socket is closed the
  // same way.
  void shutdown();

  // The same, but waits for run() to return only until `grace` has passed
  // since shutdown was first asked for (by any of these calls). True when
  // run() has returned; false when a request still runs, which is then left
  // to end on its own (the server no longer accepts connections).
  bool shutdown_within(std::chrono::milliseconds grace);

  const std::string host;
  const int port;

 private:
  bool wait_for_stop(std::optional<std::chrono::milliseconds> grace);

  std::unique_ptr<httplib::Server> _server;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool started_ = false;
  bool stop_sent_ = false;
  bool finished_ = false;
  std::optional<std::chrono::steady_clock::time_point> stop_asked_at_;
};

}  // namespace desktop_launcher
