// Generation and download of the fonts: POST /api/generate builds the OTF,
// TTF and WOFF2 files into the output folder; GET /api/download/<fmt> hands
// one of them to the page as an attachment.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace app {

// The configuration's output_dir (default "../output/"): an absolute folder
// stands on its own, a relative one is joined to BASE_DIR; either is
// normalised lexically, without a trailing separator. A value that is not a
// text throws std::invalid_argument.
std::string resolve_output_dir(const nlohmann::ordered_json& config);

// "font/ttf", "font/otf", "font/woff2"; empty for any other format.
std::string_view font_content_type(std::string_view format);

// The Content-Disposition value of an attachment named `file_name`: a quoted
// ASCII name, plus the exact name in RFC 5987 form when it is not plain ASCII.
std::string attachment_disposition(std::string_view file_name);

class EditorSession;

void register_generate_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
