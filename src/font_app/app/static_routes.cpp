#include "font_app/app/static_routes.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "font_app/app/paths.h"
#include "util/regular_file.h"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kContentTypes = {{
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
}};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

void not_found(httplib::Response& res) {
  res.status = 404;
  res.set_content("Not Found", "text/plain; charset=utf-8");
}

// The file under the static folder, or nothing when it is missing, is not a
// regular file, or (through a link) lies outside the folder.
std::optional<fs::path> locate(std::string_view relative) {
  std::error_code ec;
  const fs::path root = fs::canonical(RESOURCE_DIR() / "static", ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::canonical(root / fs::path(std::string(relative)), ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  auto [root_end, file_it] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (root_end != root.end()) return std::nullopt;
  return file;
}

void serve_static(const httplib::Request& req, httplib::Response& res) {
  const std::string relative = req.matches[1].str();
  auto type = static_content_type(relative);
  if (!is_safe_static_path(relative) || !type) return not_found(res);
  auto file = locate(relative);
  if (!file) return not_found(res);
  std::string bytes;
  try {
    bytes = util::read_regular_file(*file);
  } catch (const util::FileReadError&) {
    return not_found(res);
  }
  res.set_header("Content-Security-Policy", std::string(kPageContentSecurityPolicy));
  res.set_header("X-Content-Type-Options", "nosniff");
  // The files change with the application; the browser asks again each time.
  res.set_header("Cache-Control", "no-cache");
  res.set_content(bytes, *type);
}

}  // namespace

std::optional<std::string> static_content_type(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = file_name.substr(dot);
  for (const auto& [known, type] : kContentTypes)
    if (ext == known) return std::string(type);
  return std::nullopt;
}

bool is_safe_static_path(std::string_view relative) {
  if (relative.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view segment = relative.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment)
      if (!is_name_char(c)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

void register_static_routes(httplib::Server& server) {
  server.Get(R"(/static/(.+))", serve_static);
}

}  // namespace app
