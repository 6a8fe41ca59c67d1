#include "font_app/app/server.h"

#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "font_app/app/events_routes.h"
#include "font_app/app/folder_routes.h"
#include "font_app/app/generate_routes.h"
#include "font_app/app/glyph_routes.h"
#include "font_app/app/http_support.h"
#include "font_app/app/service_lifetime.h"
#include "font_app/app/settings_routes.h"
#include "font_app/app/sheet_routes.h"
#include "font_app/app/static_routes.h"

namespace app {

namespace {

// Worker threads of one server. Every request holds a thread while it runs
// and every kept-alive connection while it waits for its next request;
// event streams and an open folder picker hold theirs for long, so there
// are plenty (the library's default is 8 on a small machine).
constexpr size_t kServerThreads = 32;

// The library's pool, plus the news that the server is stopping: the pool
// is shut down right after the server stops accepting, and before it waits
// for the requests still running, so long requests end first.
class ServicePool : public httplib::ThreadPool {
 public:
  ServicePool(size_t n, std::shared_ptr<ServiceLifetime> lifetime)
      : httplib::ThreadPool(n), lifetime_(std::move(lifetime)) {}
  void shutdown() override {
    lifetime_->begin_stop();
    httplib::ThreadPool::shutdown();
  }

 private:
  std::shared_ptr<ServiceLifetime> lifetime_;
};

}  // namespace

std::unique_ptr<httplib::Server> create_app(const RunSettings& settings) {
  // A client that goes away while its reply is written must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto server = std::make_unique<httplib::Server>();
  // cpp-httplib's default socket options include SO_REUSEPORT, which lets a
  // second server bind a port another process already listens on; with
  // SO_REUSEADDR alone a taken port is a bind error, as it should be.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Replies go out in two writes (headers, then body); without this, Nagle's
  // algorithm holds a small body back until the client acknowledges the
  // headers, which a kept-alive client delays by up to 40 ms.
  server->set_tcp_nodelay(true);
  install_request_guards(*server, settings);

  auto lifetime = std::make_shared<ServiceLifetime>();
  server->new_task_queue = [lifetime] {
    return new ServicePool(std::max<size_t>(kServerThreads, CPPHTTPLIB_THREAD_POOL_COUNT),
                           lifetime);
  };

  // One call per group of endpoints; each group lives in its own routes file.
  register_settings_routes(*server);
  register_static_routes(*server);
  register_glyph_routes(*server);
  register_sheet_routes(*server);
  register_folder_routes(*server, lifetime);
  register_generate_routes(*server);
  register_events_routes(*server, lifetime);

  return server;
}

}  // namespace app
