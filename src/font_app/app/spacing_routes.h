// The spacing and kerning endpoints: suggested side bearings, bearings set
// in one step (the page's undo), suggested kerning, and one kerning pair set
// or removed by hand.
#pragma once

#include <httplib.h>

namespace app {

// POST /api/suggest-spacing, /api/glyph-bearings, /api/suggest-kerning and
// /api/kerning-pair.
void register_spacing_routes(httplib::Server& server);

}  // namespace app
