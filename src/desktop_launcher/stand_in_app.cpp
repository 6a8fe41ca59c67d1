// Stand-in for the editor service's application, built only while the
// service library (target `app`) is not part of the tree. It serves a small
// page that calls two API endpoints, so the launcher can be run and tested on
// its own. Once the service lands this file is no longer compiled.
#include <iostream>
#include <mutex>

#include "font_app/app/server.h"

namespace app {

std::unique_ptr<httplib::Server> create_app(const RunSettings& settings) {
  auto server = std::make_unique<httplib::Server>();
  server->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"(<!doctype html><html><head><meta charset="utf-8">
<title>Kestrelle Font Converter</title></head>
<body style="font-family: sans-serif; background: #f4f1ea">
<h1>Kestrelle Font Converter</h1><p id="status">loading</p>
<script>
Promise.all([fetch('/api/config').then(r => r.json()), fetch('/api/glyphs').then(r => r.json())])
  .then(([c, g]) => { document.getElementById('status').textContent =
    'config: ' + c.font_family + ', glyphs: ' + g.glyphs.length; });
</script></body></html>)",
                    "text/html; charset=utf-8");
  });
  server->Get("/api/config", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"font_family": "Stand-in"})", "application/json");
  });
  server->Get("/api/glyphs", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"glyphs": []})", "application/json");
  });
  if (settings.debug) {
    server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
      static std::mutex log_mutex;
      std::lock_guard lock(log_mutex);
      std::cout << req.remote_addr << " - - \"" << req.method << ' ' << req.path << ' '
                << req.version << "\" " << res.status << " -" << std::endl;
    });
  }
  return server;
}

}  // namespace app
