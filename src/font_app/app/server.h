// The editor service's HTTP application: every route of the service on one
// multi-threaded cpp-httplib server, not yet bound.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

namespace app {

struct RunSettings {
  std::string env_name = "production";  // "development" or "production"
  bool debug = false;
};

// A server with all routes, the request checks and the error handler
// installed. The caller binds it (bind_to_port) and serves it
// (listen_after_bind); stop() from another thread ends the serving.
std::unique_ptr<httplib::Server> create_app(const RunSettings& settings);

}  // namespace app
