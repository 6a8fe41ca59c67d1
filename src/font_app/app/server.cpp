#include "font_app/app/server.h"

#include "font_app/app/http_support.h"
#include "font_app/app/settings_routes.h"
#include "font_app/app/static_routes.h"

namespace app {

std::unique_ptr<httplib::Server> create_app(const RunSettings& settings) {
  auto server = std::make_unique<httplib::Server>();
  install_request_guards(*server, settings);

  // One call per group of endpoints; each group lives in its own routes file.
  register_settings_routes(*server);
  register_static_routes(*server);

  return server;
}

}  // namespace app
