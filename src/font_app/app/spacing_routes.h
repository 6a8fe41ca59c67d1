// The spacing and kerning endpoints: suggested side bearings, bearings set
// in one step (the page's undo), suggested kerning, and one kerning pair set
// or removed by hand.
#pragma once

#include <httplib.h>

#include <memory>

namespace app {

// POST /api/suggest-spacing, /api/glyph-bearings, /api/suggest-kerning and
// /api/kerning-pair.
class EditorSession;
void register_spacing_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
