// The web kit downloads and the font report: GET /api/download/css,
// /specimen and /zip beside the font downloads, and GET /api/report.
#pragma once

#include <httplib.h>

#include <memory>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace app {

// Refuses a download: JSON ({ok, error, code, params}) to a request that
// accepts application/json, else plain text, in Russian when the request
// asks for it with ?lang=ru (the page adds its language to its download
// links; a browser following a link shows the text as a page).
void refuse_download(const httplib::Request& req, httplib::Response& res, int status,
                     std::string_view code, const std::string& english, const std::string& russian,
                     const nlohmann::ordered_json& params = nlohmann::ordered_json::object());

// "{KIND} file not found — click Generate first", in English and Russian.
void refuse_missing_download(const httplib::Request& req, httplib::Response& res,
                             std::string_view kind);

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
                   const httplib::Request& req, httplib::Response& res);

void register_report_routes(httplib::Server& server, std::shared_ptr<EditorSession> session);

}  // namespace app
