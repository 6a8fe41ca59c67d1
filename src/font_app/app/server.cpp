#include "font_app/app/server.h"

#include <sys/socket.h>

#include <csignal>
#include <memory>

#include "font_app/app/bounded_server.h"
#include "font_app/app/config_store.h"
#include "font_app/app/events_routes.h"
#include "font_app/app/folder_routes.h"
#include "font_app/app/generate_routes.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/glyph_routes.h"
#include "font_app/app/http_support.h"
#include "font_app/app/live_font.h"
#include "font_app/app/report_routes.h"
#include "font_app/app/service_lifetime.h"
#include "font_app/app/session.h"
#include "font_app/app/settings_routes.h"
#include "font_app/app/sheet_routes.h"
#include "font_app/app/spacing_routes.h"
#include "font_app/app/static_routes.h"

namespace app {

std::unique_ptr<httplib::Server> create_app(const RunSettings& settings) {
  // A client that goes away while its reply is written must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Leftovers of a settings write that a killed process never finished.
  remove_stale_temporary_files_once();
  auto lifetime = std::make_shared<ServiceLifetime>();
  auto server = std::make_unique<BoundedServer>(lifetime);
  install_app(*server, settings, lifetime);
  return server;
}

void install_app(BoundedServer& server, const RunSettings& settings,
                 const std::shared_ptr<ServiceLifetime>& lifetime) {
  // cpp-httplib's default socket options include SO_REUSEPORT, which lets a
  // second server bind a port another process already listens on; with
  // SO_REUSEADDR alone a taken port is a bind error, as it should be.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  install_request_guards(server, settings);

  // One call per group of endpoints; each group lives in its own routes file.
  // The session owns the state every group shares; the routes hold it.
  auto session = std::make_shared<EditorSession>(lifetime);
  // A sheet being read when the service begins to stop is given up, so
  // that stopping is never held up by a long read.
  lifetime->on_stop([weak = std::weak_ptr<EditorSession>(session)] {
    if (auto held = weak.lock()) held->glyphs().stop_reading();
  });
  register_settings_routes(server, session);
  register_static_routes(server);
  register_glyph_routes(server, session);
  register_sheet_routes(server, session);
  register_folder_routes(server, session);
  register_generate_routes(server, session);
  register_report_routes(server, session);
  register_events_routes(server, session);
  register_live_font_routes(server, session);
  register_spacing_routes(server, session);
}

}  // namespace app
