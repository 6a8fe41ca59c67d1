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

class BoundedServer;
class ServiceLifetime;

// What create_app installs, on a server made by the caller (the request
// fuzzer drives one without a socket): socket options, request checks,
// routes. `lifetime` must be the one the server was made with.
void install_app(BoundedServer& server, const RunSettings& settings,
                 const std::shared_ptr<ServiceLifetime>& lifetime);

}  // namespace app
