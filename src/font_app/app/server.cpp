#include "font_app/app/server.h"

#include <csignal>

#include "font_app/app/http_support.h"
#include "font_app/app/settings_routes.h"

namespace app {

std::unique_ptr<httplib::Server> create_app(const RunSettings& settings) {
  // A client that goes away while its reply is written must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto server = std::make_unique<httplib::Server>();
  install_request_guards(*server, settings);

  // One call per group of endpoints; each group lives in its own routes file.
  register_settings_routes(*server);

  return server;
}

}  // namespace app
