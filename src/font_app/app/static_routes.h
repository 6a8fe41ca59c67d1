// The page's own scripts, styles and images: GET /static/<path>, read from
// RESOURCE_DIR/static.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The policy sent with every static file, and the one the page declares for
// itself: nothing is loaded from anywhere but the service.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: blob:; font-src 'self' blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'self'";

// The content type of a static file by its name's extension; none for a kind
// the page does not use, which is then not served.
std::optional<std::string> static_content_type(std::string_view file_name);

// True when `relative` (the decoded part after /static/) names a file inside
// the static folder: segments of letters, digits, '.', '-' and '_' only,
// none of them empty, "." or "..".
bool is_safe_static_path(std::string_view relative);

void register_static_routes(httplib::Server& server);

}  // namespace app
