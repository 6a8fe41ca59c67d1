#include "font_app/app/folder_routes.h"

#include <fmt/core.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "font_app/app/child_process.h"
#include "font_app/app/folder_codes.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/http_support.h"
#include "font_app/app/log.h"
#include "font_app/app/paths.h"
#include "font_app/app/service_lifetime.h"
#include "font_app/app/session.h"
#include "font_app/settings/check.h"
#include "util/number_reading.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace app {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kNoFolder = "Папка не указана";
constexpr std::string_view kNotAFolder = "Выбранный путь не является папкой";
constexpr std::string_view kNoSheets = "В папке не найдено ни en.svg/eng.svg, ни ru.svg/rus.svg";
constexpr std::string_view kCancelled = "Выбор отменен";

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The folder reply: ok, svg_en, svg_ru, svg_dir as now configured (null
// when absent).
json folder_reply(const Config& config) {
  json reply = json::object();
  reply["ok"] = true;
  for (const char* key : {"svg_en", "svg_ru", "svg_dir"}) {
    auto it = config.find(key);
    reply[key] = it == config.end() ? json(nullptr) : *it;
  }
  return reply;
}

// Stores the folder's sheets, saves, and empties the glyph cache; the
// configuration lock is held from the load to the save.
json choose_folder(EditorSession& s, const std::string& folder) {
  json reply;
  {
    SettingsStore::Transaction tx(s.store());
    configure_svg_folder(tx.config(), folder);
    tx.save();
    reply = folder_reply(tx.config());
  }
  s.glyphs().clear();
  return reply;
}

void post_svg_folder(EditorSession& s, const json& body, httplib::Response& res) {
  std::string folder;
  auto it = body.find("folder");
  if (it != body.end() && !is_falsy(*it)) {
    if (!it->is_string())
      throw RequestError(
          400, json{{"folder", "folder must be a text, not " + std::string(it->type_name())}});
    folder = util::strip_unicode_whitespace(it->get_ref<const std::string&>());
  }
  if (folder.empty()) {
    reply_error(res, 400, error_code::kFolderNotGiven, kNoFolder);
    return;
  }
  if (auto p = settings::posted_value_check(settings::setting("svg_dir"), folder))
    throw value_refused("folder", *p);
  try {
    reply_json(res, choose_folder(s, folder));
  } catch (const FolderCheckError& e) {
    reply_error(res, 400, e.code, e.what());
  }
}

// Text for a reply: invalid UTF-8 bytes become U+FFFD.
std::string valid_text(const std::string& bytes) {
  if (util::is_valid_utf8(bytes)) return bytes;
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    if (i + len <= bytes.size() && util::is_valid_utf8(std::string_view(bytes).substr(i, len))) {
      out.append(bytes, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

void post_svg_folder_dialog(EditorSession& s, httplib::Response& res) {
  const ServiceLifetime& lifetime = s.lifetime();
  try {
    const ChildResult picked = run_child(folder_picker_command(), folder_picker_timeout(),
                                         [&lifetime] { return lifetime.stopping(); });
    if (picked.exit_status != 0) {
      const std::string error = util::strip_unicode_whitespace(valid_text(picked.err));
      if (error.find("-128") != std::string::npos) {
        reply_error(res, 400, error_code::kFolderChoiceCancelled, kCancelled);
        return;
      }
      const std::string detail = error.empty() ? "unknown osascript error" : error;
      json params{{"detail", detail}};
      // The picker's own words, named so the page can say them in its language.
      if (error.starts_with("cannot open display"))
        params["detail_code"] = folder_code::kPickerNoDisplay;
      else if (error.starts_with("the chosen folder is not a local folder"))
        params["detail_code"] = folder_code::kPickerNotLocal;
      reply_error(res, 500, error_code::kFolderDialogFailed,
                  fmt::format("Не удалось открыть диалог папки: {}", detail), params);
      return;
    }
    if (!util::is_valid_utf8(picked.out))
      throw KindedError("PickerOutputError", "the folder picker's output is not valid UTF-8");
    const std::string folder = util::strip_unicode_whitespace(picked.out);
    if (folder.empty()) {
      reply_error(res, 400, error_code::kFolderChoiceCancelled, kCancelled);
      return;
    }
    reply_json(res, choose_folder(s, folder));
  } catch (const std::exception& e) {
    log_error_line(fmt::format("Folder selection failed: {}: {}", error_type_name(e), e.what()));
    const std::string message = fmt::format("Ошибка выбора папки: {}: {}", error_kind(e), e.what());
    // A folder-check failure keeps its own code, so the page can say what
    // was wrong with the chosen folder.
    if (const auto* check = dynamic_cast<const FolderCheckError*>(&e))
      reply_error(res, 500, check->code, message);
    else {
      json params{{"detail", fmt::format("{}: {}", error_kind(e), e.what())}};
      if (const auto* kinded = dynamic_cast<const KindedError*>(&e)) {
        if (kinded->kind() == "ChildStartError")
          params["detail_code"] = folder_code::kPickerNotStarted;
        else if (kinded->kind() == "TimeoutExpired")
          params["detail_code"] = folder_code::kPickerTimedOut;
      }
      reply_error(res, 500, error_code::kFolderChoiceFailed, message, params);
    }
  }
}

}  // namespace

std::optional<std::string> _find_case_insensitive(const std::string& folder,
                                                  const std::vector<std::string>& candidates) {
  std::unordered_map<std::string, std::string> by_lower;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      by_lower[lower_ascii(name)] = std::move(name);  // a later entry wins
    }
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
  for (const std::string& candidate : candidates) {
    auto it = by_lower.find(lower_ascii(candidate));
    if (it == by_lower.end()) continue;
    const fs::path path = fs::path(folder) / it->second;
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path.string();
  }
  return std::nullopt;
}

Config& configure_svg_folder(Config& config, const std::string& folder) {
  fs::path absolute = fs::absolute(fs::path(folder)).lexically_normal();
  // "/a/b/" normalises to "/a/b/"; the folder is stored without the separator.
  if (absolute.has_relative_path() && absolute.filename().empty())
    absolute = absolute.parent_path();
  const std::string dir = absolute.string();

  std::error_code ec;
  if (!fs::is_directory(absolute, ec))
    throw FolderCheckError(error_code::kFolderNotFound, std::string(kNotAFolder));
  const auto en = _find_case_insensitive(dir, {"en.svg", "eng.svg"});
  const auto ru = _find_case_insensitive(dir, {"ru.svg", "rus.svg"});
  if (!en && !ru) throw FolderCheckError(error_code::kFolderHasNoSheets, std::string(kNoSheets));

  if (en) config["svg_en"] = *en;
  if (ru) config["svg_ru"] = *ru;
  config["svg_dir"] = dir;
  return config;
}

std::vector<std::string> folder_picker_command() {
  std::error_code ec;
  if (fs::exists(fs::path(kOsascript), ec))
    return {std::string(kOsascript), "-e", std::string(kPickerAppleScript)};
  const char* named = std::getenv("KESTRELLE_FOLDER_PICKER");
  if (named && *named) return {named, std::string(kPickerPrompt)};
  return {(BASE_DIR() / "kestrelle-folder-picker").string(), std::string(kPickerPrompt)};
}

std::chrono::milliseconds folder_picker_timeout() {
  if (const char* text = std::getenv("KESTRELLE_PICKER_TIMEOUT_SECONDS")) {
    auto seconds = util::parse_decimal_text(text);
    if (seconds && *seconds > 0 && *seconds < 1e9)
      return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*seconds * 1000.0)));
  }
  return kDefaultPickerTimeout;
}

void register_folder_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  post_json(server, "/api/svg-folder", [session](const json& body, httplib::Response& res) {
    post_svg_folder(*session, body, res);
  });
  post_without_body(server, "/api/svg-folder-dialog",
                    [session](httplib::Response& res) { post_svg_folder_dialog(*session, res); });
}

}  // namespace app
