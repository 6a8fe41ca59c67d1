#include "font_app/app/generate_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "font_app/app/config_store.h"
#include "font_app/app/error_kind.h"
#include "font_app/app/generate_codes.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/http_support.h"
#include "font_app/app/log.h"
#include "font_app/app/paths.h"
#include "font_app/app/report_routes.h"
#include "font_app/app/session.h"
#include "font_app/build_run/build.h"
#include "font_app/compiler/file_names.h"
#include "font_app/settings/check.h"
#include "font_app/settings/problem_codes.h"
#include "font_app/settings/record.h"
#include "font_app/settings/schema.h"
#include "util/coded_error.h"
#include "util/durable_write.h"
#include "util/regular_file.h"

namespace app {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

std::string last_component(const std::string& path) {
  return fs::path(path).filename().string();
}

json coded(std::string_view code, json params) {
  json detail = json::object();
  detail["code"] = std::string(code);
  detail["params"] = std::move(params);
  return detail;
}

// `params` with the failure's text as `detail`, its name as `detail_code`
// ("" when it has none) and the values that name names.
json with_detail(json params, const std::string& detail, const util::FailureCode& code) {
  params["detail"] = detail;
  params["detail_code"] = code.code;
  for (const auto& [name, value] : code.params.items())
    if (!params.contains(name)) params[name] = value;
  return params;
}

// The code of a failed step of the build run.
json failure_detail(const font_builder::BuildFailure& f) {
  if (f.step == "Web kit")
    return coded(generate_code::kKitFailed, with_detail(json::object(), f.detail, f.detail_code));
  if (f.step == "TTF hinting")
    return coded(generate_code::kHintingFailed,
                 with_detail(json::object(), f.detail, f.detail_code));
  return coded(generate_code::kFormatFailed,
               with_detail(json{{"format", f.step}}, f.detail, f.detail_code));
}

void post_generate(EditorSession& s, httplib::Response& res) {
  std::lock_guard generation(s.generation());
  // Read afresh even when the sheet files have not changed.
  s.glyphs().clear();
  const Config config = s.store().load();
  // Settings no font can hold (a file edited by hand): nothing is built,
  // and the reply names them.
  const auto problems = settings::build_blocking_problems(config);
  if (!problems.empty()) {
    json errors = json::array(), details = json::array();
    for (const auto& p : problems) {
      errors.push_back(fmt::format("Settings: {}", p.message));
      details.push_back(coded(p.code, p.params));
    }
    json reply = json::object();
    reply["ok"] = false;
    reply["files"] = json::object();
    reply["errors"] = std::move(errors);
    reply["scale"] = 0;
    reply["details"] = std::move(details);
    reply_json(res, reply);
    return;
  }
  const SharedGlyphs glyphs = s.glyphs().glyphs(config);
  const std::string output_dir = resolve_output_dir(config);
  fs::create_directories(output_dir);

  font_builder::BuildResult result;
  // Once its sheets are read, a generation writes its files: a stopping
  // service lets it finish them all (stop_watchdog.h).
  const util::DurableWrite writing;
  try {
    result = font_builder::build_fonts(*glyphs, settings::read_font_settings(config), output_dir,
                                       {log_line, log_error_line});
  } catch (const std::exception& e) {
    log_error_line(fmt::format("Generation failed: {}: {}", error_type_name(e), e.what()));
    json reply = json::object();
    reply["ok"] = false;
    reply["files"] = json::object();
    reply["errors"] = json::array({fmt::format("Server error: {}", e.what())});
    reply["scale"] = 0;
    reply["details"] =
        json::array({coded(generate_code::kServerError,
                           with_detail(json::object(), e.what(), util::failure_code(e)))});
    reply_json(res, reply, 500);
    return;
  }

  json files = json::object();
  for (const auto& [format, path] : result.files) files[format] = last_component(path);
  json reply = json::object();
  reply["ok"] = result.errors.empty();
  reply["files"] = std::move(files);
  reply["errors"] = result.errors;
  reply["scale"] = result.scale;
  // With errors only: the reply of a generation that went well stays as it was.
  if (!result.failures.empty()) {
    json details = json::array();
    for (const auto& f : result.failures) details.push_back(failure_detail(f));
    reply["details"] = std::move(details);
  }
  reply_json(res, reply);
}

// The Russian words of a name setting that no file name can be made of.
std::string russian_name_problem(const settings::SettingProblem& p) {
  auto param = [&](const char* name) {
    auto it = p.params.find(name);
    if (it == p.params.end()) return std::string();
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  if (p.code == settings::problem_code::kNotText)
    return fmt::format("{}: нужен текст, а не {}", p.key, param("value"));
  if (p.code == settings::problem_code::kNotUtf8)
    return fmt::format("{}: недопустимый текст (не UTF-8)", p.key);
  if (p.code == settings::problem_code::kTooManyCharacters)
    return fmt::format("{}: не больше {} символов, а не {}", p.key, param("max"), param("length"));
  return p.message;
}

void get_download(EditorSession& s, const httplib::Request& req, httplib::Response& res) {
  const std::string format = req.matches[1];
  // The web kit: the zip is made on request, the CSS and the specimen are files.
  const std::string_view content_type = download_content_type(format);
  if (content_type.empty() && format != "zip") {
    refuse_download(req, res, 400, error_code::kDownloadKindUnknown, "invalid format",
                    "недопустимый формат");
    return;
  }
  const Config config = s.store().load();
  for (const auto& p : settings::stored_setting_problems(config)) {
    if (p.key == "family_name" || p.key == "style_name") {
      // No font file can carry a name that is not a text.
      refuse_download(req, res, 409, error_code::kDownloadNameInvalid, p.message,
                      russian_name_problem(p),
                      json{{"detail", p.message}, {"problem", p.code}, {"values", p.params}});
      return;
    }
  }
  if (format == "zip") {
    reply_kit_zip(s, config, req, res);
    return;
  }
  const std::string file_name = download_file_name(config, format);
  const std::string path = font_builder::join_path(resolve_output_dir(config), file_name);

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    refuse_missing_download(req, res, format);
    return;
  }
  // The file is opened once and sent from that descriptor: the build run
  // replaces font files by renaming new ones over them, so a generation that
  // runs meanwhile cannot mix two versions into one download.
  std::shared_ptr<util::RegularFile> file;
  try {
    file = std::make_shared<util::RegularFile>(path);
  } catch (const util::FileReadError& e) {
    throw std::runtime_error(fmt::format("{}: {}", path, e.what()));
  }

  const size_t size = file->size();
  res.set_header("Content-Disposition", attachment_disposition(file_name));
  res.set_header("Cache-Control", "no-store");
  res.set_content_provider(
      size, std::string(content_type),
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[64 * 1024];
        while (length > 0) {
          const size_t want = std::min(length, sizeof buf);
          const ssize_t n = ::pread(file->fd(), buf, want, static_cast<off_t>(offset));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;  // the file shrank or cannot be read: abort the reply
          if (!sink.write(buf, static_cast<size_t>(n))) return false;
          offset += static_cast<size_t>(n);
          length -= static_cast<size_t>(n);
        }
        return true;
      });
}

}  // namespace

std::string resolve_output_dir(const json& config) {
  std::string value = settings::default_text("output_dir");
  if (auto it = config.find("output_dir"); it != config.end()) {
    if (!it->is_string())
      throw std::invalid_argument("output_dir must be a text, not " + it->dump());
    value = it->get<std::string>();
  }
  fs::path p(value);
  fs::path resolved = p.is_absolute() ? p.lexically_normal() : (BASE_DIR() / p).lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string_view font_content_type(std::string_view format) {
  if (format == "ttf") return "font/ttf";
  if (format == "otf") return "font/otf";
  if (format == "woff2") return "font/woff2";
  return {};
}

std::string attachment_disposition(std::string_view file_name) {
  bool plain = true;
  std::string ascii;
  for (unsigned char c : file_name) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      ascii.push_back(static_cast<char>(c));
    } else {
      plain = false;
      // One stand-in per character, not per byte of its UTF-8 form.
      if ((c & 0xC0) != 0x80) ascii.push_back('_');
    }
  }
  std::string value = fmt::format("attachment; filename=\"{}\"", ascii);
  if (!plain) {
    std::string encoded;
    for (unsigned char c : file_name) {
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
      if (keep)
        encoded.push_back(static_cast<char>(c));
      else
        encoded += fmt::format("%{:02X}", c);
    }
    value += "; filename*=UTF-8''" + encoded;
  }
  return value;
}

void register_generate_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  post_without_body(server, "/api/generate",
                    [session](httplib::Response& res) { post_generate(*session, res); });
  server.Get(R"(/api/download/([^/]+))",
             [session](const httplib::Request& req, httplib::Response& res) {
               get_download(*session, req, res);
             });
}

}  // namespace app
