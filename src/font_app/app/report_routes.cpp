#include "font_app/app/report_routes.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "font_app/settings/record.h"
#include "font_app/app/child_process.h"
#include "font_app/app/config_store.h"
#include "font_app/app/error_kind.h"
#include "font_app/app/generate_routes.h"
#include "font_app/app/http_support.h"
#include "font_app/app/session.h"
#include "font_app/compiler/file_names.h"
#include "font_app/inspect/font_facts.h"
#include "font_app/inspect/report.h"
#include "font_app/webkit/kit.h"
#include "font_app/webkit/kit_zip.h"

namespace app {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr auto kSanitizerLimit = std::chrono::seconds(30);
constexpr const char* kFontFormats[] = {"otf", "ttf", "woff2"};

struct PresentFile {
  std::string kind;
  std::string name;
  std::string path;
  struct stat st {};
};

// The files of the current names that exist as regular files, in the
// order `kinds` gives.
std::vector<PresentFile> present_files(const json& config,
                                       std::initializer_list<const char*> kinds) {
  const std::string folder = resolve_output_dir(config);
  std::vector<PresentFile> out;
  for (const char* kind : kinds) {
    PresentFile f;
    f.kind = kind;
    f.name = download_file_name(config, kind);
    f.path = font_builder::join_path(folder, f.name);
    if (::stat(f.path.c_str(), &f.st) == 0 && S_ISREG(f.st.st_mode)) out.push_back(std::move(f));
  }
  return out;
}

// ots-sanitize from PATH, run without a shell; the first line it printed
// is the detail of a refusal.
font_builder::SanitizerVerdict run_sanitizer(const std::string& path) {
  font_builder::SanitizerVerdict v;
  ChildResult r;
  try {
    r = run_child({"ots-sanitize", path}, kSanitizerLimit);
  } catch (const KindedError& e) {
    if (e.kind() == "ChildStartError") return v;  // not installed
    v.ran = true;
    v.detail = e.what();
    return v;
  }
  v.ran = true;
  v.passed = r.exit_status == 0;
  if (!v.passed) {
    std::string text = r.err.empty() ? r.out : r.err;
    text = text.substr(0, text.find('\n'));
    if (text.size() > 200) text = text.substr(0, 200) + "…";
    v.detail = text.empty() ? fmt::format("exit status {}", r.exit_status) : text;
  }
  return v;
}

std::string files_key(const std::vector<PresentFile>& files) {
  std::string key;
  for (const auto& f : files)
    key += fmt::format("{}\n{}\n{}.{}\n{}\n", f.path, f.st.st_size, f.st.st_mtim.tv_sec,
                       f.st.st_mtim.tv_nsec, f.st.st_ino);
  return key;
}

void get_report(EditorSession& s, const httplib::Request&, httplib::Response& res) {
  const Config config = s.store().load();
  // The files of one generation: a generation that runs now finishes first.
  std::lock_guard generation(s.generation());
  const auto files = present_files(config, {"otf", "ttf", "woff2"});
  if (files.empty()) {
    json reply = json::object();
    reply["ok"] = false;
    reply["error"] = "No font files — click Generate first";
    reply["code"] = std::string(error_code::kNoFontFiles);
    reply_json(res, reply, 404);
    return;
  }
  const std::string key = files_key(files);
  if (json cached = s.reports().find(key); !cached.is_null()) {
    reply_json(res, cached);
    return;
  }
  std::vector<font_builder::ReportFile> report_files;
  for (const auto& f : files) report_files.push_back({f.kind, f.path});
  const json reply =
      font_builder::font_report_json(font_builder::make_font_report(report_files, run_sanitizer));
  s.reports().put(key, reply);
  reply_json(res, reply);
}

}  // namespace

void refuse_download(const httplib::Request& req, httplib::Response& res, int status,
                     std::string_view code, const std::string& english, const std::string& russian,
                     const json& params) {
  if (req.get_header_value("Accept").find("application/json") != std::string::npos) {
    reply_error(res, status, code, english, params);
    return;
  }
  res.status = status;
  res.set_content(req.get_param_value("lang") == "ru" ? russian : english,
                  "text/plain; charset=utf-8");
}

void refuse_missing_download(const httplib::Request& req, httplib::Response& res,
                             std::string_view kind) {
  std::string upper(kind);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  refuse_download(req, res, 404, error_code::kDownloadNotFound,
                  fmt::format("{} file not found — click Generate first", upper),
                  fmt::format("Файл {} не найден — сначала нажмите «Создать шрифты»", upper),
                  json{{"kind", upper}});
}

std::string_view download_content_type(std::string_view kind) {
  if (kind == "css") return "text/css; charset=utf-8";
  if (kind == "specimen") return "text/html; charset=utf-8";
  return font_content_type(kind);
}

std::string download_file_name(const json& config, std::string_view kind) {
  if (kind == "css" || kind == "specimen" || kind == "zip")
    return font_builder::kit_file_name(settings::read_font_settings(config), kind);
  return font_builder::font_file_name(settings::read_font_settings(config), kind);
}

void reply_kit_zip(EditorSession& s, const json& config, const httplib::Request& req,
                   httplib::Response& res) {
  std::vector<font_builder::ZipEntry> entries;
  std::string ttf_path;
  {
    std::lock_guard generation(s.generation());
    const auto files = present_files(config, {"otf", "ttf", "woff2", "css", "specimen"});
    bool any_font = false;
    for (const auto& f : files) {
      any_font = any_font || f.kind == "otf" || f.kind == "ttf" || f.kind == "woff2";
      if (f.kind == "ttf") ttf_path = f.path;
      entries.push_back({f.name, font_builder::read_file_bytes(f.path), f.st.st_mtim.tv_sec});
    }
    if (!any_font) {
      refuse_missing_download(req, res, "zip");
      return;
    }
  }
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  names.push_back("README.txt");
  font_builder::FontFacts facts;
  if (!ttf_path.empty()) {
    for (const auto& e : entries)
      if (e.name == fs::path(ttf_path).filename().string())
        facts = font_builder::read_font_facts(e.data);
  } else {
    facts.family = font_builder::font_file_base(settings::read_font_settings(config));
  }
  const std::string readme = font_builder::kit_readme(facts, names);
  entries.push_back({"README.txt", std::vector<uint8_t>(readme.begin(), readme.end()), 0});
  const std::vector<uint8_t> zip = font_builder::make_zip(entries);
  const std::string file_name = download_file_name(config, "zip");
  res.set_header("Content-Disposition", attachment_disposition(file_name));
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(zip.begin(), zip.end()), "application/zip");
}

void register_report_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  server.Get("/api/report", [session](const httplib::Request& req, httplib::Response& res) {
    get_report(*session, req, res);
  });
}

}  // namespace app
