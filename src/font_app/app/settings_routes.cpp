#include "font_app/app/settings_routes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "font_app/app/config_store.h"
#include "font_app/app/glyph_transform.h"
#include "font_app/app/http_support.h"
#include "font_app/app/page_template.h"
#include "font_app/app/paths.h"
#include "font_app/compiler/kerning.h"
#include "font_app/compiler/setting_ranges.h"
#include "util/number_reading.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace app {

using json = nlohmann::ordered_json;

namespace {

std::optional<std::int64_t> parse_whole_text(std::string_view raw) {
  const std::string text = util::strip_unicode_whitespace(raw);
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number, whose range is one larger.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

void page_index(const httplib::Request&, httplib::Response& res) {
  Config cfg = load_config();
  kainjow::mustache::data data;
  data.set("config", to_template_data(cfg));
  data.set("app_title", std::string(APP_TITLE));
  data.set("app_version", std::string(APP_VERSION));
  data.set("app_site", std::string(APP_SITE));
  res.set_content(render_template_file(RESOURCE_DIR() / "index.html", data),
                  "text/html; charset=utf-8");
}

void get_config(const httplib::Request&, httplib::Response& res) {
  Config cfg = load_config();
  cfg["app_title"] = std::string(APP_TITLE);
  cfg["app_version"] = std::string(APP_VERSION);
  cfg["app_site"] = std::string(APP_SITE);
  reply_json(res, cfg);
}

// Takes over the accepted keys of `body`. A value no font can hold is
// refused: its key keeps the stored value and the reply names it (400, with
// the configuration as saved, the other keys taken over).
void post_config(const json& body, httplib::Response& res) {
  ConfigTransaction tx;
  Config& cfg = tx.config();
  json refused = json::object();
  json details = json::object();  // key -> {code, params}, for the page
  const auto detail = [&details](const std::string& key, std::string_view code, json params) {
    json d = json::object();
    d["code"] = std::string(code);
    d["params"] = std::move(params);
    details[key] = std::move(d);
  };
  for (std::string_view key_view : kSettingsKeys) {
    const std::string key(key_view);
    auto it = body.find(key);
    if (it == body.end()) continue;
    if (const auto* setting = font_builder::find_integer_setting(key)) {
      auto n = to_whole_number(*it);
      if (!n) continue;  // no whole number: the stored value stays
      if (auto problem = font_builder::whole_number_problem(*setting, *n)) {
        refused[key] = *problem;
        detail(key, error_code::kSettingOutOfRange,
               json{{"key", key}, {"min", setting->min}, {"max", setting->max}, {"value", *n}});
      } else
        cfg[key] = *n;
    } else if (!it->is_string()) {
      refused[key] = font_builder::text_message(key, *it);
      detail(key, error_code::kSettingNotText, json{{"key", key}});
    } else {
      cfg[key] = *it;
    }
  }
  // What the uniform scale brings to cap_height: one of two names. Another
  // value is not stored, and the reply says so; the other keys still are.
  if (auto it = body.find("scale_basis"); it != body.end()) {
    if (it->is_string() && (*it == "tallest" || *it == "capitals"))
      cfg["scale_basis"] = *it;
    else {
      refused["scale_basis"] = "scale_basis must be \"tallest\" or \"capitals\"";
      detail("scale_basis", error_code::kScaleBasisUnknown, json::object());
    }
  }
  // The kerning pairs, validated whole: a map from two characters to a
  // number. A faulty one is not stored, and the reply says why.
  if (auto it = body.find("kerning"); it != body.end()) {
    if (auto e = font_builder::kerning_setting_error(*it)) {
      refused["kerning"] = *e;
      detail("kerning", error_code::kKerningInvalid, json{{"detail", *e}});
    } else {
      cfg["kerning"] = *it;
    }
  }
  tx.save();
  json reply = json::object();
  reply["ok"] = refused.empty();
  if (!refused.empty()) {
    std::string message;
    for (const auto& [key, text] : refused.items())
      message += (message.empty() ? "" : "; ") + text.get<std::string>();
    reply["error"] = message;
    reply["code"] = std::string(error_code::kSettingsRefused);
    reply["errors"] = refused;
    reply["details"] = details;
  }
  reply["config"] = cfg;
  reply_json(res, reply, refused.empty() ? 200 : 400);
}

// The glyph's character: the trimmed text of `char`, exactly one code point.
std::string read_glyph_char(const json& body) {
  std::string ch;
  auto it = body.find("char");
  if (it != body.end() && !is_falsy(*it)) {
    if (!it->is_string())
      throw RequestError(400, error_code::kGlyphCharInvalid, "Invalid glyph char");
    ch = util::strip_unicode_whitespace(it->get_ref<const std::string&>());
  }
  if (!util::single_code_point(ch))
    throw RequestError(400, error_code::kGlyphCharInvalid, "Invalid glyph char");
  return ch;
}

double read_transform_value(const json& body, const char* key, double absent) {
  auto it = body.find(key);
  if (it == body.end()) return absent;
  auto v = util::read_number(*it);  // never gives a value that is not finite
  if (!v) throw RequestError(400, error_code::kTransformInvalid, "Invalid transform values");
  return *v;
}

void post_glyph_transform(const json& body, httplib::Response& res) {
  const std::string ch = read_glyph_char(body);
  GlyphTransform t;
  t.x_shift = read_transform_value(body, "x_shift", 0.0);
  t.y_shift = read_transform_value(body, "y_shift", 0.0);
  t.scale = read_transform_value(body, "scale", 1.0);
  t.lsb_delta = read_transform_value(body, "lsb_delta", 0.0);
  t.rsb_delta = read_transform_value(body, "rsb_delta", 0.0);
  if (t.scale <= 0) throw RequestError(400, error_code::kScaleNotPositive, "Scale must be > 0");

  ConfigTransaction tx;
  Config& cfg = tx.config();
  json transforms = cfg.contains("glyph_transforms") ? cfg["glyph_transforms"] : json::object();
  if (!transforms.is_object()) throw std::runtime_error("glyph_transforms is not a map");
  if (is_neutral(t))
    transforms.erase(ch);
  else
    transforms[ch] = to_json(t);
  cfg["glyph_transforms"] = std::move(transforms);
  tx.save();

  json reply = json::object();
  reply["ok"] = true;
  reply["char"] = ch;
  reply["x_shift"] = t.x_shift;
  reply["y_shift"] = t.y_shift;
  reply["scale"] = t.scale;
  reply["lsb_delta"] = t.lsb_delta;
  reply["rsb_delta"] = t.rsb_delta;
  reply_json(res, reply);
}

void post_reset_glyph_transforms(httplib::Response& res) {
  ConfigTransaction tx;
  tx.config()["glyph_transforms"] = json::object();
  tx.config()["glyph_vertical_offsets"] = json::object();
  tx.save();
  reply_json(res, json{{"ok", true}});
}

void post_apply_recommended_metrics(httplib::Response& res) {
  ConfigTransaction tx;
  Config& cfg = tx.config();
  for (const auto& [key, value] : kRecommendedMetrics) cfg[std::string(key)] = value;
  tx.save();
  json reply = json::object();
  reply["ok"] = true;
  reply["config"] = cfg;
  reply_json(res, reply);
}

}  // namespace

bool is_integer_setting(std::string_view key) {
  auto first = std::find(kSettingsKeys.begin(), kSettingsKeys.end(), "upm");
  return std::find(first, kSettingsKeys.end(), key) != kSettingsKeys.end();
}

std::optional<std::int64_t> to_whole_number(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; everything in [-2^63, 2^63) fits.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (value.is_string()) return parse_whole_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

void register_settings_routes(httplib::Server& server) {
  server.Get("/", page_index);
  server.Get("/api/config", get_config);
  post_json(server, "/api/config", post_config);
  post_json(server, "/api/glyph-transform", post_glyph_transform);
  post_without_body(server, "/api/reset-glyph-transforms", post_reset_glyph_transforms);
  post_without_body(server, "/api/apply-recommended-metrics", post_apply_recommended_metrics);
}

}  // namespace app
