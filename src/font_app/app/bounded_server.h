// The HTTP server of the service: cpp-httplib's routing and request handling,
// with connections run by this class instead of the library's loop.
//
// Each connection gets a thread of its own (up to kMaxConnections at once),
// so a slow client only ever holds its own thread. Before the library sees a
// request, its head is read here whole, within size limits (HeadLimits) and a
// deadline; a head over a limit is answered 431 (414 for the request line), a
// head that misses its deadline 408, and the connection is closed. The bytes
// a client sends ahead (pipelined requests) stay buffered for the next turn,
// so they are answered in order. A reply that says "Connection: close" closes
// the connection. Idle kept-alive connections are closed after kIdleTimeout.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "font_app/app/request_head.h"
#include "font_app/app/service_lifetime.h"

namespace app {

struct ConnectionLimits {
  HeadLimits head;
  // From the first byte of a request to the end of its head.
  std::chrono::milliseconds head_deadline{5000};
  // A kept-alive connection waiting for its next request (and a new one for
  // its first byte) is closed after this long.
  std::chrono::milliseconds idle_timeout{5000};
  // Longest wait for one read of a request body or one write of a reply.
  std::chrono::milliseconds io_timeout{5000};
  // Connections served at once; more are answered 503 and closed.
  std::size_t max_connections = 256;
  // Requests on one connection before it is closed.
  std::size_t max_requests_per_connection = 100;
  // Pending connections the kernel holds before they are accepted.
  int listen_backlog = 128;
};

class BoundedServer : public httplib::Server {
 public:
  // `lifetime` hears begin_stop() once the server stops accepting, before
  // it waits for the connections still open.
  explicit BoundedServer(std::shared_ptr<ServiceLifetime> lifetime,
                         const ConnectionLimits& limits = {});

  const ConnectionLimits& limits() const { return limits_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

  ConnectionLimits limits_;
};

}  // namespace app
