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
#include "font_app/app/session.h"
#include "font_app/settings/check.h"
#include "font_app/settings/schema.h"
#include "util/number_reading.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace app {

using json = nlohmann::ordered_json;

namespace {

void page_index(EditorSession& s, const httplib::Request&, httplib::Response& res) {
  Config cfg = s.store().load();
  kainjow::mustache::data data;
  data.set("config", to_template_data(cfg));
  data.set("app_title", std::string(APP_TITLE));
  data.set("app_version", std::string(APP_VERSION));
  data.set("app_site", std::string(APP_SITE));
  res.set_content(render_template_file(RESOURCE_DIR() / "index.html", data),
                  "text/html; charset=utf-8");
}

void get_config(EditorSession& s, const httplib::Request&, httplib::Response& res) {
  Config cfg = s.store().load();
  cfg["app_title"] = std::string(APP_TITLE);
  cfg["app_version"] = std::string(APP_VERSION);
  cfg["app_site"] = std::string(APP_SITE);
  reply_json(res, cfg);
}

// Takes over the posted settings of `body`, each checked against the
// schema. A value no font can hold is refused: its key keeps the stored value
// and the reply names it (400, with the configuration as saved, the other
// keys taken over). A whole-number setting whose value gives no whole number
// at all keeps its stored value silently.
void post_config(EditorSession& s, const json& body, httplib::Response& res) {
  json accepted = json::object();
  json refused = json::object();
  json details = json::object();  // key -> {code, params}, for the page
  for (const auto& spec : settings::schema()) {
    if (spec.posted == settings::Posted::No) continue;
    const std::string key(spec.key);
    auto it = body.find(key);
    if (it == body.end()) continue;
    if (spec.posted == settings::Posted::Convert) {
      auto n = settings::to_whole_number(*it);
      if (!n) continue;  // no whole number: the stored value stays
      if (auto problem = settings::whole_number_problem(spec, *n)) {
        refused[key] = *problem;
        details[key] = json{{"code", error_code::kSettingOutOfRange},
                            {"params", json{{"key", key}, {"min", spec.min}, {"max", spec.max}}}};
      } else
        accepted[key] = *n;
    } else if (auto problem = settings::posted_value_check(spec, *it)) {
      refused[key] = problem->message;
      details[key] = json{{"code", problem->code}, {"params", problem->params}};
    } else {
      accepted[key] = *it;
    }
  }
  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  for (auto& [key, value] : accepted.items()) cfg[key] = std::move(value);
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
      throw RequestError(400, "Invalid glyph char").with_code(error_code::kGlyphCharInvalid);
    ch = util::strip_unicode_whitespace(it->get_ref<const std::string&>());
  }
  if (!util::single_code_point(ch))
    throw RequestError(400, "Invalid glyph char").with_code(error_code::kGlyphCharInvalid);
  return ch;
}

double read_transform_value(const json& body, const char* key, double absent) {
  auto it = body.find(key);
  if (it == body.end()) return absent;
  auto v = util::read_number(*it);  // never gives a value that is not finite
  if (!v)
    throw RequestError(400, "Invalid transform values").with_code(error_code::kTransformInvalid);
  return *v;
}

// Values beyond what a font can hold (the schema's field ranges): refused,
// naming the field. Scale 0 or below keeps its own message.
void check_transform_ranges(const GlyphTransform& t, const std::string& ch) {
  json errors = json::object(), details = json::object();
  const std::pair<const char*, double> fields[] = {{"x_shift", t.x_shift},
                                                   {"y_shift", t.y_shift},
                                                   {"scale", t.scale},
                                                   {"lsb_delta", t.lsb_delta},
                                                   {"rsb_delta", t.rsb_delta}};
  for (const auto& [field, value] : fields)
    if (auto p = settings::transform_field_check(field, value, ch)) {
      errors[field] = p->message;
      details[field] = json{{"code", p->code}, {"params", p->params}};
    }
  if (!errors.empty()) throw RequestError(400, errors).with_details(details);
}

void post_glyph_transform(EditorSession& s, const json& body, httplib::Response& res) {
  const std::string ch = read_glyph_char(body);
  GlyphTransform t;
  t.x_shift = read_transform_value(body, "x_shift", 0.0);
  t.y_shift = read_transform_value(body, "y_shift", 0.0);
  t.scale = read_transform_value(body, "scale", 1.0);
  t.lsb_delta = read_transform_value(body, "lsb_delta", 0.0);
  t.rsb_delta = read_transform_value(body, "rsb_delta", 0.0);
  if (t.scale <= 0)
    throw RequestError(400, "Scale must be > 0").with_code(error_code::kScaleNotPositive);
  check_transform_ranges(t, ch);

  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  json transforms = cfg.contains("glyph_transforms") ? cfg["glyph_transforms"] : json::object();
  if (!transforms.is_object()) throw std::runtime_error("glyph_transforms is not a map");
  if (is_neutral(t))
    transforms.erase(ch);
  else
    transforms[ch] = to_json(t);
  cfg["glyph_transforms"] = std::move(transforms);
  if (auto p = settings::posted_value_check(settings::setting("glyph_transforms"),
                                            cfg["glyph_transforms"]))
    throw value_refused("glyph_transforms", *p);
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

void post_reset_glyph_transforms(EditorSession& s, httplib::Response& res) {
  SettingsStore::Transaction tx(s.store());
  tx.config()["glyph_transforms"] = json::object();
  tx.config()["glyph_vertical_offsets"] = json::object();
  tx.save();
  reply_json(res, json{{"ok", true}});
}

void post_apply_recommended_metrics(EditorSession& s, httplib::Response& res) {
  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  for (const auto& spec : settings::schema())
    if (spec.recommended) cfg[std::string(spec.key)] = spec.default_value();
  tx.save();
  json reply = json::object();
  reply["ok"] = true;
  reply["config"] = cfg;
  reply_json(res, reply);
}

}  // namespace

void register_settings_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  server.Get("/", [session](const httplib::Request& req, httplib::Response& res) {
    page_index(*session, req, res);
  });
  server.Get("/api/config", [session](const httplib::Request& req, httplib::Response& res) {
    get_config(*session, req, res);
  });
  post_json(server, "/api/config", [session](const json& body, httplib::Response& res) {
    post_config(*session, body, res);
  });
  post_json(server, "/api/glyph-transform", [session](const json& body, httplib::Response& res) {
    post_glyph_transform(*session, body, res);
  });
  post_without_body(server, "/api/reset-glyph-transforms", [session](httplib::Response& res) {
    post_reset_glyph_transforms(*session, res);
  });
  post_without_body(server, "/api/apply-recommended-metrics", [session](httplib::Response& res) {
    post_apply_recommended_metrics(*session, res);
  });
  server.Get("/api/settings/schema", [](const httplib::Request&, httplib::Response& res) {
    reply_json(res, settings::schema_json());
  });
}

}  // namespace app
