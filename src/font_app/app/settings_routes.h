// The page and the settings endpoints: GET /, GET and POST /api/config,
// POST /api/glyph-transform, /api/reset-glyph-transforms,
// /api/apply-recommended-metrics, and GET /api/settings/schema (the settings
// schema as JSON, from which the page takes defaults, ranges and hints).
#pragma once

#include <httplib.h>

#include <memory>

namespace app {

class EditorSession;
void register_settings_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
