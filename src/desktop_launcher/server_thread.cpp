#include "desktop_launcher/server_thread.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace desktop_launcher {
namespace {

// cpp-httplib's default sets SO_REUSEPORT, which would let the server share a
// port that another process already listens on. SO_REUSEADDR alone still
// allows rebinding a port in TIME_WAIT but makes a taken port a bind error.
void exclusive_socket_options(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

ServerThread::ServerThread(std::string host_, int port_, const app::RunSettings& settings)
    : ServerThread(std::move(host_), port_, app::create_app(settings)) {}

ServerThread::ServerThread(std::string host_, int port_, std::unique_ptr<httplib::Server> server)
    : host(std::move(host_)), port(port_), _server(std::move(server)) {
  _server->set_socket_options(exclusive_socket_options);
  // shutdown() waits for the request threads, and an idle keep-alive
  // connection holds its thread for the whole keep-alive timeout (5 s by
  // default; a web view keeps several open). On loopback a new connection
  // costs nothing, so idle ones are let go after a second.
  _server->set_keep_alive_timeout(1);
  errno = 0;
  if (!_server->bind_to_port(host, port)) {
    int error = errno;
    throw BindError(fmt::format("cannot bind the server to {}:{}: {}", host, port,
                                error != 0 ? std::strerror(error) : "bind failed"));
  }
}

ServerThread::~ServerThread() {
  shutdown();
  if (thread_.joinable()) thread_.join();
}

void ServerThread::start() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { run(); });
}

void ServerThread::run() {
  _server->listen_after_bind();
  std::lock_guard lock(mutex_);
  finished_ = true;
  finished_cv_.notify_all();
}

void ServerThread::shutdown() {
  wait_for_stop(std::nullopt);
}

bool ServerThread::shutdown_within(std::chrono::milliseconds grace) {
  return wait_for_stop(grace);
}

bool ServerThread::wait_for_stop(std::optional<std::chrono::milliseconds> grace) {
  start();
  std::unique_lock lock(mutex_);
  if (!stop_asked_at_) stop_asked_at_ = std::chrono::steady_clock::now();
  // stop() only acts on a server whose serving loop has begun, and it must act
  // only once: poll until the loop runs, stop it, then wait for run() to end.
  while (!finished_) {
    if (!stop_sent_ && _server->is_running()) {
      _server->stop();
      stop_sent_ = true;
    }
    auto slice =
        std::chrono::steady_clock::duration(std::chrono::milliseconds(stop_sent_ ? 100 : 5));
    if (grace) {
      const auto left = *stop_asked_at_ + *grace - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      slice = std::min(slice, left);
    }
    finished_cv_.wait_for(lock, slice);
  }
  return true;
}

}  // namespace desktop_launcher
