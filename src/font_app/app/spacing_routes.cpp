#include "font_app/app/spacing_routes.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>

#include "font_app/app/config_store.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/glyph_transform.h"
#include "font_app/app/http_support.h"
#include "font_app/app/session.h"
#include "font_app/compiler/kerning.h"
#include "font_app/settings/check.h"
#include "font_app/settings/problem_codes.h"
#include "font_app/settings/record.h"
#include "font_app/spacing/kerning_suggestion.h"
#include "font_app/spacing/measured_font.h"
#include "font_app/spacing/spacing_suggestion.h"
#include "util/number_format.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace app {

using json = nlohmann::ordered_json;

namespace {

// A number member of the body within [lo, hi], or `fallback` when absent.
double body_number(const json& body, const char* key, double fallback, double lo, double hi) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi))
    throw RequestError(400, fmt::format("{} must be a number from {:g} to {:g}", key, lo, hi))
        .with_code(error_code::kNumberOutOfRange, json{{"key", key}, {"min", lo}, {"max", hi}});
  return it->get<double>();
}

// The longest text a suggestion takes its characters or pairs from: every
// pair of it is measured.
constexpr std::size_t kMaxSuggestionText = 4000;

std::optional<std::u32string> body_text(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw RequestError(400, std::string(key) + " must be a text")
        .with_code(error_code::kTextExpected, json{{"key", key}});
  auto cps = util::decode_utf8(it->get_ref<const std::string&>());
  if (!cps)
    throw RequestError(400, std::string(key) + " is not valid UTF-8")
        .with_code(error_code::kTextNotUtf8, json{{"key", key}});
  if (cps->size() > kMaxSuggestionText)
    throw RequestError(400, json{{key, fmt::format("{} must be a text of at most {} characters",
                                                   key, kMaxSuggestionText)}})
        .with_details(json{
            {key,
             {{"code", settings::problem_code::kTooManyCharacters},
              {"params", {{"key", key}, {"max", kMaxSuggestionText}, {"length", cps->size()}}}}}});
  return *cps;
}

// The values of kerning_invalid: the problem's text as `detail`, its name as
// `detail_code` and the values that name names.
json kerning_detail(const settings::Problem& p) {
  json params{{"detail", p.message}, {"detail_code", p.code}};
  for (const auto& [name, value] : p.params.items())
    if (!params.contains(name)) params[name] = value;
  return params;
}

// Refuses the change (nothing is saved) when the setting `key` of `cfg`, as
// changed, breaks the schema's limits.
void check_setting(const Config& cfg, const char* key) {
  auto it = cfg.find(key);
  if (it == cfg.end()) return;
  if (auto p = settings::posted_value_check(settings::setting(key), *it))
    throw value_refused(key, *p);
}

json& object_member(Config& cfg, const char* key) {
  json& v = cfg[key];
  if (v.is_null()) v = json::object();
  if (!v.is_object()) throw std::runtime_error(std::string(key) + " is not a map");
  return v;
}

// The glyph's stored deltas, and a setter that keeps its other values
// (a record it creates holds the y shift in effect, legacy offset included).
GlyphTransform transform_of(const Config& cfg, const std::string& ch) {
  try {
    return effective_glyph_transform(cfg, ch);
  } catch (const std::exception& e) {
    throw RequestError(400, e.what())
        .with_code(error_code::kGlyphsUnusable, json{{"detail", e.what()}});
  }
}

void set_bearings(Config& cfg, const std::string& ch, double lsb_delta, double rsb_delta) {
  GlyphTransform t = transform_of(cfg, ch);
  t.lsb_delta = lsb_delta;
  t.rsb_delta = rsb_delta;
  json& transforms = object_member(cfg, "glyph_transforms");
  if (is_neutral(t))
    transforms.erase(ch);
  else
    transforms[ch] = to_json(t);
}

// The glyphs measured with the settings of `cfg`. The measured glyphs point
// into the collection, so the snapshot is kept beside them.
struct Measured {
  SharedGlyphs glyphs;
  font_builder::MeasuredFont font;
};

Measured measure(EditorSession& s, const Config& cfg) {
  Measured m;
  m.glyphs = s.glyphs().glyphs(cfg);
  try {
    const settings::FontSettings fs = settings::read_font_settings(cfg);
    settings::require_buildable(fs);
    m.font = font_builder::measure_font(*m.glyphs, fs);
  } catch (const std::invalid_argument& e) {
    throw RequestError(400, e.what())
        .with_code(error_code::kGlyphsUnusable, json{{"detail", e.what()}});
  }
  return m;
}

void post_suggest_spacing(EditorSession& s, const json& body, httplib::Response& res) {
  font_builder::SpacingParams params;
  params.spacing = body_number(body, "spacing", params.spacing, 0.2, 5.0);
  params.depth = body_number(body, "depth", params.depth, 0.0, 1.0);
  params.only = body_text(body, "chars");

  // Measured on a snapshot of the settings, outside the settings lock (the
  // sheets may have to be read); the result is applied to the settings as
  // they are then.
  const Measured measured = measure(s, s.store().load());
  const auto suggested = font_builder::suggest_spacing(measured.font, params);
  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  json changed = json::array();
  for (const auto& g : suggested) {
    const GlyphTransform before = transform_of(cfg, g.ch);
    if (before.lsb_delta == g.lsb_delta && before.rsb_delta == g.rsb_delta) continue;
    set_bearings(cfg, g.ch, g.lsb_delta, g.rsb_delta);
    changed.push_back(
        {{"char", g.ch},
         {"lsb_delta", g.lsb_delta},
         {"rsb_delta", g.rsb_delta},
         {"previous", {{"lsb_delta", before.lsb_delta}, {"rsb_delta", before.rsb_delta}}}});
  }
  check_setting(cfg, "glyph_transforms");
  // The word space follows the letters when the whole font is spaced.
  std::optional<json> space;
  if (!params.only) {
    const int width = font_builder::suggest_word_space(measured.font, suggested);
    const json previous =
        cfg.contains("space_width") ? cfg["space_width"] : settings::default_of("space_width");
    cfg["space_width"] = width;
    check_setting(cfg, "space_width");
    space = json{{"space_width", width}, {"previous", previous}};
  }
  tx.save();
  json reply = json::object();
  reply["ok"] = true;
  reply["changed"] = std::move(changed);
  reply["params"] = {{"spacing", params.spacing}, {"depth", params.depth}};
  if (space) reply["space"] = *space;
  reply_json(res, reply);
}

// {"bearings": {"A": {"lsb_delta": 5, "rsb_delta": -3}, ...}}: the deltas of
// several glyphs at once; each value optional (absent keeps the stored one).
void post_glyph_bearings(EditorSession& s, const json& body, httplib::Response& res) {
  auto it = body.find("bearings");
  if (it == body.end() || !it->is_object())
    throw RequestError(400, "bearings must be a map from character to lsb_delta and rsb_delta");
  const auto& glyph_transforms = settings::setting("glyph_transforms");
  if (it->size() > glyph_transforms.max_entries)
    throw RequestError(400,
                       json{{"bearings", fmt::format("bearings must hold at most {} characters",
                                                     glyph_transforms.max_entries)}})
        .with_details(json{{"bearings", json{{"code", settings::problem_code::kTooManyEntries},
                                             {"params", json{{"key", "bearings"},
                                                             {"max", glyph_transforms.max_entries},
                                                             {"count", it->size()}}}}}});
  for (const auto& [ch, v] : it->items()) {
    if (!util::single_code_point(ch))
      throw RequestError(400, "Invalid glyph char").with_code(error_code::kGlyphCharInvalid);
    if (!v.is_object())
      throw RequestError(400, "Invalid transform values").with_code(error_code::kTransformInvalid);
    json errors = json::object(), details = json::object();
    for (const char* key : {"lsb_delta", "rsb_delta"}) {
      if (!v.contains(key)) continue;
      if (!(v[key].is_number() && std::isfinite(v[key].get<double>())))
        throw RequestError(400, "Invalid transform values")
            .with_code(error_code::kTransformInvalid);
      if (auto p = settings::transform_field_check(key, v[key].get<double>(), ch)) {
        errors[key] = p->message;
        details[key] = json{{"code", p->code}, {"params", p->params}};
      }
    }
    if (!errors.empty()) throw RequestError(400, errors).with_details(details);
  }
  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  for (const auto& [ch, v] : it->items()) {
    const GlyphTransform t = transform_of(cfg, ch);
    set_bearings(cfg, ch, v.value("lsb_delta", t.lsb_delta), v.value("rsb_delta", t.rsb_delta));
  }
  check_setting(cfg, "glyph_transforms");
  tx.save();
  reply_json(res, json{{"ok", true}, {"glyph_transforms", cfg["glyph_transforms"]}});
}

// Suggests kerning for the built-in pairs and those of `text`. A pair the
// designer set by hand (present in `kerning` with a value other than the one
// the last suggestion stored in `kerning_suggested`) is kept unless
// `overwrite` is true. An earlier suggestion that no longer applies is
// removed.
void post_suggest_kerning(EditorSession& s, const json& body, httplib::Response& res) {
  const auto text = body_text(body, "text");
  bool overwrite = false;
  if (auto it = body.find("overwrite"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean())
      throw RequestError(400, "overwrite must be true or false")
          .with_code(error_code::kOverwriteNotBoolean);
    overwrite = it->get<bool>();
  }

  std::vector<std::u32string> pairs = font_builder::critical_pairs();
  if (text)
    for (auto& p : font_builder::pairs_of_text(*text)) pairs.push_back(std::move(p));
  // Measured on a snapshot, outside the settings lock; applied to the
  // settings as they are then.
  const Measured measured = measure(s, s.store().load());
  const auto suggested =
      font_builder::suggest_kerning(measured.font, pairs, font_builder::KerningParams{});

  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  if (auto it = cfg.find("kerning"); it != cfg.end())
    if (auto e = settings::posted_value_check(settings::setting("kerning"), *it))
      throw RequestError(400, e->message)
          .with_code(error_code::kKerningInvalid, kerning_detail(*e));

  json& kerning = object_member(cfg, "kerning");
  json& last = object_member(cfg, "kerning_suggested");
  auto by_hand = [&](const std::string& key) {
    auto k = kerning.find(key);
    if (k == kerning.end()) return false;
    auto l = last.find(key);
    return l == last.end() || *l != *k;
  };
  json kept = json::array(), removed = json::array(), values = json::object();
  // Earlier suggestions go first; the new ones come back below.
  const json earlier = last;
  for (const auto& [key, value] : earlier.items()) {
    if (!by_hand(key) || overwrite) {
      if (kerning.contains(key)) removed.push_back(key);
      kerning.erase(key);
    }
    last.erase(key);
  }
  for (const auto& e : suggested) {
    const std::string key = font_builder::pair_key(e.left, e.right);
    if (!overwrite && by_hand(key)) {
      kept.push_back(key);
      continue;
    }
    kerning[key] = e.value;
    last[key] = e.value;
    values[key] = e.value;
  }
  json still_removed = json::array();
  for (const auto& key : removed)
    if (!kerning.contains(key.get<std::string>())) still_removed.push_back(key);
  check_setting(cfg, "kerning");
  check_setting(cfg, "kerning_suggested");
  tx.save();
  json reply = json::object();
  reply["ok"] = true;
  reply["suggested"] = std::move(values);
  reply["kept"] = std::move(kept);
  reply["removed"] = std::move(still_removed);
  reply["kerning"] = kerning;
  reply_json(res, reply);
}

// {"pair": "AV", "value": -80}: one pair set by hand; a value of 0 or null
// removes it.
void post_kerning_pair(EditorSession& s, const json& body, httplib::Response& res) {
  auto p = body.find("pair");
  if (p == body.end() || !p->is_string())
    throw RequestError(400, "pair must be a text of two characters")
        .with_code(error_code::kPairInvalid);
  const std::string key = p->get<std::string>();
  json value = body.contains("value") ? body["value"] : json(nullptr);
  const bool remove = value.is_null() || (value.is_number() && value.get<double>() == 0.0);
  if (!remove)
    if (auto e = settings::kerning_entry_check(key, value))
      throw RequestError(400, json{{"kerning", e->message}})
          .with_code(error_code::kKerningInvalid, kerning_detail(*e));
  if (remove) {
    auto cps = util::decode_utf8(key);
    if (!cps || cps->size() != 2)
      throw RequestError(400, "pair must be a text of two characters")
          .with_code(error_code::kPairInvalid);
  }
  SettingsStore::Transaction tx(s.store());
  Config& cfg = tx.config();
  json& kerning = object_member(cfg, "kerning");
  json& last = object_member(cfg, "kerning_suggested");
  if (remove) {
    kerning.erase(key);
    last.erase(key);
  } else {
    kerning[key] = util::round_to_int(value.get<double>());
  }
  check_setting(cfg, "kerning");
  tx.save();
  json reply = json::object();
  reply["ok"] = true;
  reply["pair"] = key;
  reply["value"] = remove ? json(nullptr) : kerning[key];
  reply["kerning"] = kerning;
  reply_json(res, reply);
}

}  // namespace

void register_spacing_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  post_json(server, "/api/suggest-spacing", [session](const json& body, httplib::Response& res) {
    post_suggest_spacing(*session, body, res);
  });
  post_json(server, "/api/glyph-bearings", [session](const json& body, httplib::Response& res) {
    post_glyph_bearings(*session, body, res);
  });
  post_json(server, "/api/suggest-kerning", [session](const json& body, httplib::Response& res) {
    post_suggest_kerning(*session, body, res);
  });
  post_json(server, "/api/kerning-pair", [session](const json& body, httplib::Response& res) {
    post_kerning_pair(*session, body, res);
  });
}

}  // namespace app
