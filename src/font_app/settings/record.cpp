/*
 * Reads a configuration map into a FontSettings value and keeps what it cannot use as data instead
 * of stopping at the first bad value. read_font_settings collects the schema's problems first,
 * since the metrics and names fall back to their defaults by looking into that list. Per-glyph
 * adjustments, kerning, mark offsets and the two choices hold their own stored failures, which are
 * thrown when a caller asks for the value through get(), a GlyphAdjustments accessor or a
 * `_used()` method. require_buildable turns the problems that block a build into one exception, so
 * a caller can inspect the settings before deciding to build.
 */
#include "font_app/settings/record.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "font_app/settings/problem_codes.h"
#include "font_app/settings/schema.h"
#include "util/number_format.h"
#include "util/number_reading.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace settings {

using json = nlohmann::ordered_json;

namespace {

// Invalid UTF-8 is written as replacement characters here, so putting a broken text into a
// failure's params does not throw.
std::string dumped(const json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ReadFailure failure(std::string text, std::string_view code, json params) {
  return {std::move(text), {std::string(code), std::move(params)}};
}

// A number of the glyph `ch`'s adjustment: its `field` ("x_shift"..., or
// "vertical offset" for glyph_vertical_offsets), `what` in the message.
ReadNumber read_number_of(const json& value, std::string_view what, std::string_view field,
                          std::string_view ch) {
  // A value that is no number is recorded, not thrown, so one bad field leaves the other fields
  // and glyphs readable. The exception comes from ReadNumber::get().
  ReadNumber n;
  if (auto v = util::read_number(value))
    n.value = *v;
  else
    n.error = failure(fmt::format("could not convert {} to a number: {}", what, value.dump()),
                      problem_code::kAdjustmentNotNumber,
                      json{{"char", util::quoted_literal(std::string(ch))},
                           {"field", field},
                           {"value", dumped(value)}});
  return n;
}

ReadFailure not_a_map(std::string_view key, const json& value) {
  return failure(fmt::format("{} is not a JSON object: {}", key, value.dump()),
                 problem_code::kNotMap, json{{"key", key}, {"value", dumped(value)}});
}

// The failure of a stored value that the schema refuses: its message, or
// `text` in its place, with the schema's code.
ReadFailure refused_value(const Problem& p, std::string text = {}) {
  // An empty `text` means the schema's own message is kept; the code and params come from the
  // problem either way.
  return {text.empty() ? p.message : std::move(text), {p.code, p.params}};
}

enum class Whole { Round, Truncate };

// A whole-number setting as the build run uses it: rounded (ties to even)
// or truncated, within the int range. nullopt for what is no number.
std::optional<int> whole_of(const json& v, Whole how) {
  // is_number_integer() is also true for unsigned values, so those are told apart inside. Read as
  // int64, an unsigned value above the int64 range would turn negative and could pass for a valid
  // one.
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return static_cast<int>(u);
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
      return std::nullopt;
    return static_cast<int>(i);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // NaN has to be turned away here: both range comparisons below are false for it, and casting
    // it to int is undefined.
    if (!std::isfinite(d)) return std::nullopt;
    // The range is checked after rounding, on the value that is really cast. 2.5 rounds to 2 and
    // 3.5 to 4, while truncation gives 2 and 3.
    const double w = how == Whole::Truncate ? std::trunc(d) : util::round_half_even(d);
    if (w < std::numeric_limits<int>::min() || w > std::numeric_limits<int>::max())
      return std::nullopt;
    return static_cast<int>(w);
  }
  return std::nullopt;
}

// Reads s.problems, so the answer means something only once that list has been filled.
bool refused(const FontSettings& s, std::string_view key) {
  for (const auto& p : s.problems)
    if (p.key == key) return true;
  return false;
}

}  // namespace

void ReadFailure::raise() const {
  throw util::Coded<std::invalid_argument>(text, code);
}

double ReadNumber::get() const {
  if (!error.empty()) error.raise();
  return value;
}

// A null record counts as an empty one, so its fields take their fallbacks. A record of another
// wrong type fails as a whole, while inside a map each field carries its own failure.
StoredAdjustment read_adjustment(const json& record, std::string_view ch) {
  StoredAdjustment a;
  if (record.is_null()) return a;
  const std::string who = util::quoted_literal(std::string(ch));
  if (!record.is_object()) {
    a.error = failure(
        fmt::format("the glyph transform of {} is not a JSON object: {}", who, record.dump()),
        problem_code::kAdjustmentNotMap, json{{"char", who}, {"value", dumped(record)}});
    return a;
  }
  auto field = [&](const char* key, std::optional<ReadNumber>& into) {
    // An absent key leaves the optional empty, which is what later selects the fallback. A key
    // that is present fills it even when its value is no number, so the failure is not mistaken
    // for absence.
    auto it = record.find(key);
    if (it != record.end()) into = read_number_of(*it, fmt::format("{} of {}", key, who), key, ch);
  };
  field("x_shift", a.x_shift);
  field("y_shift", a.y_shift);
  field("scale", a.scale);
  field("lsb_delta", a.lsb_delta);
  field("rsb_delta", a.rsb_delta);
  return a;
}

GlyphAdjustments::GlyphAdjustments(const json& config) {
  read(config, nullptr);
}

// Reads the entries of `ch` alone, which spares the work for the rest of both maps. Asking the
// result about another character finds no entry and gives the fallbacks.
GlyphAdjustments::GlyphAdjustments(const json& config, std::string_view ch) {
  const std::string only(ch);
  read(config, &only);
}

// The two maps are read independently, so a failure in one does not keep the other from being
// read. A configuration that is not a map leaves both empty without an error.
void GlyphAdjustments::read(const json& config, const std::string* only) {
  if (!config.is_object()) return;
  // Each entry of `map` (one only when asked for) through `add`.
  auto entries = [&](const json& map, auto add) {
    if (!only) {
      for (const auto& [ch, v] : map.items()) add(ch, v);
    } else if (auto it = map.find(*only); it != map.end()) {
      add(*only, *it);
    }
  };
  if (auto it = config.find("glyph_transforms"); it != config.end()) {
    if (!it->is_object())
      transforms_error_ = not_a_map("glyph_transforms", *it);
    else
      entries(*it, [&](const std::string& ch, const json& record) {
        records_.emplace(ch, read_adjustment(record, ch));
      });
  }
  if (auto it = config.find("glyph_vertical_offsets"); it != config.end()) {
    if (!it->is_object())
      offsets_error_ = not_a_map("glyph_vertical_offsets", *it);
    else
      entries(*it, [&](const std::string& ch, const json& v) {
        offsets_.emplace(
            ch,
            read_number_of(v, fmt::format("the vertical offset of {}", util::quoted_literal(ch)),
                           "vertical offset", ch));
      });
  }
}

// Throws when the whole transforms map or this character's record was unreadable; nullptr means
// only that there is no entry. The pointer refers into records_ and must not outlive this object.
const StoredAdjustment* GlyphAdjustments::record(std::string_view ch) const {
  if (!transforms_error_.empty()) transforms_error_.raise();
  auto it = records_.find(ch);
  if (it == records_.end()) return nullptr;
  if (!it->second.error.empty()) it->second.error.raise();
  return &it->second;
}

// The fallback stands in for an absent record or field only. A stored 0 is returned as 0, and a
// field that is no number throws from get().
double GlyphAdjustments::field(std::string_view ch, std::optional<ReadNumber> StoredAdjustment::*f,
                               double fallback) const {
  const auto* r = record(ch);
  return r && r->*f ? (r->*f)->get() : fallback;
}

double GlyphAdjustments::scale(std::string_view ch) const {
  return field(ch, &StoredAdjustment::scale, 1.0);
}

double GlyphAdjustments::lsb_delta(std::string_view ch) const {
  return field(ch, &StoredAdjustment::lsb_delta, 0.0);
}

double GlyphAdjustments::rsb_delta(std::string_view ch) const {
  return field(ch, &StoredAdjustment::rsb_delta, 0.0);
}

double GlyphAdjustments::x_shift(std::string_view ch) const {
  return field(ch, &StoredAdjustment::x_shift, 0.0);
}

// A y_shift in the glyph's transform replaces the vertical offset and is not added to it: with
// y_shift 20 and an offset of 5 the result is 20. The offsets, and any failure of their map,
// matter only when the transform has no y_shift.
double GlyphAdjustments::y_shift(std::string_view ch) const {
  if (const auto* r = record(ch); r && r->y_shift) return r->y_shift->get();
  if (!offsets_error_.empty()) offsets_error_.raise();
  auto it = offsets_.find(ch);
  return it == offsets_.end() ? 0.0 : it->second.get();
}

GlyphAdjustment GlyphAdjustments::of(std::string_view ch) const {
  GlyphAdjustment a;
  a.x_shift = x_shift(ch);
  a.y_shift = y_shift(ch);
  a.scale = scale(ch);
  a.lsb_delta = lsb_delta(ch);
  a.rsb_delta = rsb_delta(ch);
  return a;
}

// After a refused value scale_basis still holds its initial value, so reading the member directly
// would hide the failure that this method throws.
ScaleBasis FontSettings::scale_basis_used() const {
  if (!scale_basis_error.empty()) scale_basis_error.raise();
  return scale_basis;
}

TtfHinting FontSettings::ttf_hinting_used() const {
  if (!ttf_hinting_error.empty()) ttf_hinting_error.raise();
  return ttf_hinting;
}

const std::vector<KerningEntry>& FontSettings::kerning_used() const {
  if (!kerning_error.empty()) kerning_error.raise();
  return kerning;
}

const std::map<std::string, MarkOffset, std::less<>>& FontSettings::mark_offsets_used() const {
  if (!mark_offsets_error.empty()) mark_offsets_error.raise();
  return mark_offsets;
}

FontSettings read_font_settings(const json& config) {
  FontSettings s;
  // Has to live as long as `c`, which refers to it when the configuration is not a map; every
  // lookup below then finds nothing.
  const json empty = json::object();
  if (!config.is_object())
    s.problems.push_back({"", "the configuration is not a JSON object", json::object(),
                          std::string(problem_code::kConfigNotMap)});
  else
    s.problems = stored_setting_problems(config);
  const json& c = config.is_object() ? config : empty;

  // A stored value, or nullptr when absent or refused by the schema.
  auto usable = [&](std::string_view key) -> const json* {
    // Absent and refused settings look alike to the callers, so both end in the schema's default.
    // The pointer refers into the configuration, without a copy.
    auto it = c.find(std::string(key));
    if (it == c.end() || refused(s, key)) return nullptr;
    return &*it;
  };
  auto whole = [&](std::string_view key, Whole how = Whole::Round) {
    if (const json* v = usable(key))
      if (auto w = whole_of(*v, how)) return *w;
    return default_int(key);
  };
  // A text as it is; any other value the schema lets pass (the names a
  // font does not need to be texts) as its JSON text.
  auto text = [&](std::string_view key) {
    if (const json* v = usable(key)) return v->is_string() ? v->get<std::string>() : v->dump();
    return default_text(key);
  };

  s.upm = whole("upm");
  s.ascender = whole("ascender");
  s.descender = whole("descender");
  s.line_gap = whole("line_gap");
  s.cap_height = whole("cap_height");
  s.x_height = whole("x_height");
  s.left_bearing = whole("left_bearing");
  s.right_bearing = whole("right_bearing");
  s.tracking = whole("tracking");
  // Truncated where the other metrics are rounded: a stored 250.9 gives 250 here, but 251 for upm.
  s.space_width = whole("space_width", Whole::Truncate);

  s.font_name = text("font_name");
  s.family_name = text("family_name");
  s.style_name = text("style_name");
  s.version = text("version");
  s.copyright = text("copyright");
  s.designer = text("designer");
  s.manufacturer = text("manufacturer");

  // Checked on its own and not through usable(), so that a bad choice is kept as a failure for
  // scale_basis_used(). An accepted value other than "capitals" leaves the member as it was
  // initialised.
  if (auto it = c.find("scale_basis"); it != c.end()) {
    if (*it == "capitals")
      s.scale_basis = ScaleBasis::Capitals;
    else if (auto p = posted_value_check(setting("scale_basis"), *it))
      s.scale_basis_error =
          refused_value(*p, "scale_basis must be \"tallest\" or \"capitals\", not " + it->dump());
  }
  if (auto it = c.find("ttf_hinting"); it != c.end()) {
    if (*it == "auto")
      s.ttf_hinting = TtfHinting::Auto;
    else if (auto p = posted_value_check(setting("ttf_hinting"), *it))
      s.ttf_hinting_error = refused_value(
          *p, fmt::format("ttf_hinting must be \"none\" or \"auto\", not {}", it->dump()));
  }

  s.adjustments = GlyphAdjustments(c);

  if (auto it = c.find("kerning"); it != c.end()) {
    // One bad entry refuses the whole map, and no pair is kept. The loop below relies on this
    // check: it dereferences the decoded key, takes two code points from it and reads the value as
    // a number without testing again.
    if (auto e = posted_value_check(setting("kerning"), *it)) {
      s.kerning_error = refused_value(*e);
    } else {
      s.kerning.reserve(it->size());
      for (const auto& [key, value] : it->items()) {
        const auto cps = *util::decode_utf8(key);
        s.kerning.push_back(
            {cps[0], cps[1], static_cast<int>(util::round_to_int(value.get<double>()))});
      }
    }
  }
  if (auto it = c.find("mark_offsets"); it != c.end()) {
    if (auto e = posted_value_check(setting("mark_offsets"), *it)) {
      s.mark_offsets_error = refused_value(*e);
    } else {
      for (const auto& [ch, v] : it->items()) {
        // An entry may give only one of the two coordinates; the other keeps MarkOffset's initial
        // value.
        MarkOffset o;
        if (v.contains("x")) o.x = static_cast<int>(util::round_to_int(v["x"].get<double>()));
        if (v.contains("y")) o.y = static_cast<int>(util::round_to_int(v["y"].get<double>()));
        s.mark_offsets[ch] = o;
      }
    }
  }
  return s;
}

// Reading an empty map sends every setting down its "absent" path, so these defaults cannot drift
// from those used for a partly filled configuration.
FontSettings default_font_settings() {
  return read_font_settings(json::object());
}

void require_buildable(const FontSettings& s) {
  std::string message;
  util::FailureCode first;
  auto all = nlohmann::ordered_json::array();
  for (const auto& p : s.problems) {
    const SettingSpec* spec = find_setting(p.key);
    // A problem whose key has no schema entry is kept as blocking; only a known setting that
    // blocks_build() clears is passed over.
    if (spec && !blocks_build(*spec)) continue;
    if (!message.empty()) message += "; ";
    message += p.message;
    // An empty code marks that no blocking problem has been taken yet, so later ones do not
    // replace the first.
    if (first.code.empty()) first = {p.code, p.params};
    all.push_back({{"message", p.message}, {"code", p.code}, {"params", p.params}});
  }
  // The code is the first problem's; with several, `problems` names each.
  if (all.size() > 1) first.params["problems"] = std::move(all);
  if (!message.empty()) throw util::Coded<SettingsError>(message, std::move(first));
}

}  // namespace settings
