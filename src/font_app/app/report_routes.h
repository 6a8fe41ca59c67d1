// The web kit downloads and the font report: GET /api/download/css,
// /specimen and /zip beside the font downloads, and GET /api/report.
#pragma once

#include <httplib.h>

#include <memory>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace app {

// Content type of a download kind: the three fonts, "css" and "specimen";
// empty for any other kind ("zip" is made on request, see reply_kit_zip).
std::string_view download_content_type(std::string_view kind);

// The file name of a download kind under the configuration's names.
std::string download_file_name(const nlohmann::ordered_json& config, std::string_view kind);

// GET /api/download/zip: the fonts, the CSS, the specimen and a README in
// one archive, read under the generation lock so that they all come from
// one generation. 404 "ZIP file not found — click Generate first" when no
// font of the current names exists.
class EditorSession;
void reply_kit_zip(EditorSession& session, const nlohmann::ordered_json& config,
                   httplib::Response& res);

void register_report_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
