#include "font_app/app/glyph_routes.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "font_app/app/config_store.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/glyph_list_codes.h"
#include "font_app/app/glyph_transform.h"
#include "font_app/app/http_support.h"
#include "font_app/app/session.h"
#include "font_app/compiler/composition.h"
#include "font_app/compiler/metrics.h"
#include "font_app/compiler/placement.h"
#include "font_app/settings/check.h"
#include "font_app/settings/record.h"
#include "font_app/settings/schema.h"
#include "util/coded_error.h"
#include "util/number_format.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace app {

using json = nlohmann::ordered_json;
using svg_parser::GlyphInfo;
using svg_parser::Point;

namespace {

// JSON texts written the way nlohmann's dump() writes them.
void append_json_string(std::string& out, const std::string& text) {
  bool plain = true;
  for (unsigned char c : text)
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  if (plain) {
    out.push_back('"');
    out += text;
    out.push_back('"');
  } else {
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

template <typename Int>
void append_json_integer(std::string& out, Int value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// "{x},{y}", each with two decimals.
void append_point(std::string& out, double x, double y) {
  util::append_fixed(out, x, 2);
  out.push_back(',');
  util::append_fixed(out, y, 2);
}

// The segments as path text, every point through `map` (a function from an
// SVG point to the drawn point).
template <typename Map>
std::string path_text(const GlyphInfo& glyph, Map map) {
  std::string out;
  out.reserve(glyph.segments.size() * 40);
  for (const auto& seg : glyph.segments) {
    size_t needed = 0;
    switch (seg.cmd) {
      case 'M':
      case 'L':
        needed = 1;
        break;
      case 'C':
        needed = 3;
        break;
      case 'Z':
        break;
      default:
        continue;  // no part for a segment of any other kind
    }
    if (seg.points.size() < needed)
      throw std::invalid_argument(fmt::format("segment {} of glyph {} lacks points", seg.cmd,
                                              static_cast<std::uint32_t>(glyph.unicode_val)));
    if (!out.empty()) out.push_back(' ');
    out.push_back(seg.cmd);
    for (size_t i = 0; i < needed; ++i) {
      if (i) out.push_back(' ');
      Point p = map(seg.points[i]);
      append_point(out, p.x, p.y);
    }
  }
  return out;
}

// The stored value of a metric as reported, its default when absent.
json metric_reported(const json& config, const char* key, int fallback) {
  auto it = config.find(key);
  return it == config.end() ? json(fallback) : *it;
}

void get_glyph_list(EditorSession& s, const httplib::Request& req, httplib::Response& res) {
  if (req.has_param("reload") && req.get_param_value("reload") == "1") s.glyphs().clear();
  const Config config = s.store().load();
  res.status = 200;
  res.set_content(glyph_list(s, config), "application/json");
}

}  // namespace

ThumbnailFrame thumbnail_frame(const svg_parser::BBox& bbox) {
  const double w = bbox[2] - bbox[0];
  const double h = bbox[3] - bbox[1];
  ThumbnailFrame f;
  if (w > 0 && h > 0) {
    f.factor = std::min(90.0 / w, 90.0 / h);
    f.ox = (100.0 - w * f.factor) / 2.0;
    f.oy = (100.0 - h * f.factor) / 2.0;
  }
  return f;
}

std::string transform_path_for_preview(const GlyphInfo& glyph, double s, double ox, double oy,
                                       double x_shift, double y_shift, double glyph_scale) {
  const double xmin = glyph.bbox[0];
  const double ymin = glyph.bbox[1];
  return path_text(glyph, [&](const Point& p) {
    return Point{((p.x - xmin) * glyph_scale + x_shift) * s + ox,
                 ((p.y - ymin) * glyph_scale - y_shift) * s + oy};
  });
}

std::string transform_path_for_font_preview(const GlyphInfo& glyph, double scale, double x_shift,
                                            double y_shift, double glyph_scale,
                                            double left_bearing_total, double ascender) {
  const font_builder::Placement place =
      font_builder::placement_of(glyph, scale, left_bearing_total, x_shift, y_shift, glyph_scale);
  return path_text(glyph, [&](const Point& p) {
    return Point{place.x(p.x), ascender - place.y(p.y)};
  });
}

GlyphEntry glyph_entry(const GlyphInfo& glyph, double scale, double left_bearing,
                       double right_bearing, double tracking, double x_shift, double y_shift,
                       double glyph_scale, double lsb_delta, double rsb_delta, double ascender) {
  const auto& [xmin, ymin, xmax, ymax] = glyph.bbox;
  const ThumbnailFrame frame = thumbnail_frame(glyph.bbox);
  GlyphEntry e;
  e.char_ = glyph.char_;
  e.unicode_val = static_cast<std::uint32_t>(glyph.unicode_val);
  e.unicode = fmt::format("U+{:04X}", e.unicode_val);
  e.preview_d = transform_path_for_preview(glyph, frame.factor, frame.ox, frame.oy, x_shift,
                                           y_shift, glyph_scale);
  e.font_preview_d = transform_path_for_font_preview(glyph, scale, x_shift, y_shift, glyph_scale,
                                                     left_bearing + lsb_delta, ascender);
  e.bbox = {util::round_to_decimals(xmin, 1), util::round_to_decimals(ymin, 1),
            util::round_to_decimals(xmax, 1), util::round_to_decimals(ymax, 1)};
  e.font_height = util::round_to_int((glyph.row_baseline - ymin) * scale * glyph_scale);
  e.font_width = util::round_to_int((xmax - xmin) * scale * glyph_scale);
  // A preview figure: the width rounded on its own, the rest added unrounded.
  e.advance = static_cast<double>(e.font_width) + left_bearing + right_bearing + tracking +
              lsb_delta + rsb_delta;
  e.row = glyph.row;
  e.sheet = glyph.sheet == 1 ? "ru" : "en";
  e.baseline = util::round_to_decimals(glyph.row_baseline, 1);
  e.x_shift_svg = util::round_to_decimals(x_shift, 2);
  e.y_shift_svg = util::round_to_decimals(y_shift, 2);
  e.scale_mul = util::round_to_decimals(glyph_scale, 4);
  e.lsb_delta = util::round_to_decimals(lsb_delta, 2);
  e.rsb_delta = util::round_to_decimals(rsb_delta, 2);
  e.warnings = glyph.warnings;
  e.warning_codes = glyph.warning_codes;
  return e;
}

// {code, params}: a warning's code for the page, which words it in its own
// language.
json code_json(const svg_parser::MessageCode& c) {
  json params = json::object();
  for (const auto& [name, value] : c.params) params[name] = value;
  json out = json::object();
  out["code"] = c.code;
  out["params"] = std::move(params);
  return out;
}

// A warning of the list about a stored value: `code` with `params`, and the
// problem behind it as `problem` (its English text), `problem_code` and the
// values that code names.
json coded_warning(std::string_view code, json params,
                   const std::pair<std::string, util::FailureCode>& problem) {
  params["problem"] = problem.first;
  params["problem_code"] = problem.second.code;
  if (problem.second.params.is_object())
    for (const auto& [name, value] : problem.second.params.items())
      if (!params.contains(name)) params[name] = value;
  json out = json::object();
  out["code"] = std::string(code);
  out["params"] = std::move(params);
  return out;
}

// The glyph's warning codes, one per warning; present only with warnings.
json warning_codes_json(const GlyphEntry& e) {
  json out = json::array();
  for (size_t i = 0; i < e.warnings.size(); ++i)
    out.push_back(i < e.warning_codes.size() ? code_json(e.warning_codes[i])
                                             : code_json(svg_parser::MessageCode{}));
  return out;
}

json to_json(const GlyphEntry& e) {
  json entry = json::object();
  entry["char"] = e.char_;
  entry["unicode"] = e.unicode;
  entry["unicode_val"] = e.unicode_val;
  entry["preview_d"] = e.preview_d;
  entry["font_preview_d"] = e.font_preview_d;
  entry["bbox"] = json::array({e.bbox[0], e.bbox[1], e.bbox[2], e.bbox[3]});
  entry["font_height"] = e.font_height;
  entry["font_width"] = e.font_width;
  entry["advance"] = e.advance;
  entry["row"] = e.row;
  entry["sheet"] = e.sheet;
  entry["baseline"] = e.baseline;
  entry["x_shift_svg"] = e.x_shift_svg;
  entry["y_shift_svg"] = e.y_shift_svg;
  entry["scale_mul"] = e.scale_mul;
  entry["lsb_delta"] = e.lsb_delta;
  entry["rsb_delta"] = e.rsb_delta;
  entry["warnings"] = e.warnings;
  if (!e.warnings.empty()) entry["warning_codes"] = warning_codes_json(e);
  return entry;
}

void append_json(std::string& out, const GlyphEntry& e) {
  out += "{\"char\":";
  append_json_string(out, e.char_);
  out += ",\"unicode\":";
  append_json_string(out, e.unicode);
  out += ",\"unicode_val\":";
  append_json_integer(out, e.unicode_val);
  // Path texts hold only command letters, digits, '.', ',', '-', blanks
  // (and "nan"/"inf" for numbers that are not finite): nothing to escape.
  out += ",\"preview_d\":\"";
  out += e.preview_d;
  out += "\",\"font_preview_d\":\"";
  out += e.font_preview_d;
  out.push_back('"');
  out += ",\"bbox\":[";
  for (int i = 0; i < 4; ++i) {
    if (i) out.push_back(',');
    append_json_double(out, e.bbox[i]);
  }
  out += "],\"font_height\":";
  append_json_integer(out, e.font_height);
  out += ",\"font_width\":";
  append_json_integer(out, e.font_width);
  out += ",\"advance\":";
  append_json_double(out, e.advance);
  out += ",\"row\":";
  append_json_integer(out, e.row);
  out += ",\"sheet\":";
  append_json_string(out, e.sheet);
  out += ",\"baseline\":";
  append_json_double(out, e.baseline);
  out += ",\"x_shift_svg\":";
  append_json_double(out, e.x_shift_svg);
  out += ",\"y_shift_svg\":";
  append_json_double(out, e.y_shift_svg);
  out += ",\"scale_mul\":";
  append_json_double(out, e.scale_mul);
  out += ",\"lsb_delta\":";
  append_json_double(out, e.lsb_delta);
  out += ",\"rsb_delta\":";
  append_json_double(out, e.rsb_delta);
  out += ",\"warnings\":[";
  for (size_t i = 0; i < e.warnings.size(); ++i) {
    if (i) out.push_back(',');
    append_json_string(out, e.warnings[i]);
  }
  out.push_back(']');
  if (!e.warnings.empty()) {
    out += ",\"warning_codes\":";
    out += warning_codes_json(e).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  out.push_back('}');
}

json glyph_to_dict(const GlyphInfo& glyph, double scale, double left_bearing, double right_bearing,
                   double tracking, double x_shift, double y_shift, double glyph_scale,
                   double lsb_delta, double rsb_delta, double ascender) {
  return to_json(glyph_entry(glyph, scale, left_bearing, right_bearing, tracking, x_shift, y_shift,
                             glyph_scale, lsb_delta, rsb_delta, ascender));
}

namespace {

// One composed letter as the list writes it: its character and its entry's
// text up to the mark offset's x value.
struct ComposedText {
  std::string ch;
  std::string head;  // {"char":…,"unicode":…,"recipe":…,"mark_offset":{"x":
};

// The composed letters of the drawn code points, written once: the last
// answer is kept, since the sheets, and so the drawn set, change far less
// often than the list is asked for.
std::shared_ptr<const std::vector<ComposedText>> composed_texts(
    const std::vector<char32_t>& drawn) {
  static std::mutex mutex;
  static std::vector<char32_t> last_drawn;
  static std::shared_ptr<const std::vector<ComposedText>> last;
  {
    std::lock_guard lock(mutex);
    if (last && last_drawn == drawn) return last;
  }
  const std::set<char32_t> drawn_set(drawn.begin(), drawn.end());
  auto texts = std::make_shared<std::vector<ComposedText>>();
  for (const auto& [cp, recipe] : font_builder::composable_letters(drawn)) {
    if (drawn_set.count(cp)) continue;  // a drawn letter wins
    ComposedText t;
    t.ch = util::encode_utf8(cp);
    t.head = "{\"char\":";
    append_json_string(t.head, t.ch);
    t.head += ",\"unicode\":";
    append_json_string(t.head, fmt::format("U+{:04X}", static_cast<std::uint32_t>(cp)));
    t.head += ",\"recipe\":";
    append_json_string(t.head, recipe);
    t.head += ",\"mark_offset\":{\"x\":";
    texts->push_back(std::move(t));
  }
  std::lock_guard lock(mutex);
  last_drawn = drawn;
  last = texts;
  return texts;
}

}  // namespace

std::string composed_list(const std::vector<char32_t>& drawn, const settings::FontSettings& fs) {
  // A stored map the compiler refuses moves no mark: every letter shows 0, 0.
  static const std::map<std::string, settings::MarkOffset, std::less<>> none;
  const auto& offsets = fs.mark_offsets_error.empty() ? fs.mark_offsets : none;
  const auto texts = composed_texts(drawn);
  std::string out;
  out.reserve(texts->size() * 80 + 2);
  out.push_back('[');
  for (const ComposedText& t : *texts) {
    settings::MarkOffset offset;
    if (auto it = offsets.find(t.ch); it != offsets.end()) offset = it->second;
    if (out.size() > 1) out.push_back(',');
    out += t.head;
    append_json_integer(out, offset.x);
    out += ",\"y\":";
    append_json_integer(out, offset.y);
    out += "}}";
  }
  out.push_back(']');
  return out;
}

std::string glyph_list(EditorSession& s, const json& stored) {
  // A stored metric no font can hold (a file edited by hand) is replaced by
  // its default for this reply, and the reply says so.
  json replaced;
  std::vector<std::string> warnings;
  json warning_details = json::array();  // {code, params} per warning, for the page
  for (const auto& p : settings::stored_setting_problems(stored)) {
    // The metrics, the scale basis and the baselines; names and paths play no
    // part here, and per-glyph values are judged glyph by glyph.
    const auto kind = settings::setting(p.key).kind;
    if (kind != settings::Kind::Whole && kind != settings::Kind::Choice &&
        kind != settings::Kind::CorrectionList)
      continue;
    if (warnings.empty()) replaced = stored;
    replaced[p.key] = p.replacement;
    warnings.push_back(fmt::format("{}; {} used instead", p.message, p.replacement.dump()));
    warning_details.push_back(
        coded_warning(glyph_warning_code::kUsedInstead,
                      json{{"key", p.key}, {"replacement", p.replacement.dump()}},
                      {p.message, util::FailureCode{p.code, p.params}}));
  }
  const json& config = warnings.empty() ? stored : replaced;
  const SharedSheets sheets = s.glyphs().sheets(config);
  const SharedGlyphs glyphs(sheets, &sheets->glyphs);

  const settings::FontSettings fs = settings::read_font_settings(config);
  const font_builder::FontMetrics metrics = font_builder::metrics_of(fs);
  // A stored scale_basis that is neither name shows as the default here;
  // generation reports it.
  const font_builder::ScaleBasis basis = fs.scale_basis;
  const double scale = font_builder::compute_scale(*glyphs, metrics, basis);
  const double left_bearing = metrics.left_bearing;
  const double right_bearing = metrics.right_bearing;
  const double tracking = metrics.tracking;
  const double ascender = metrics.ascender;

  std::vector<const GlyphInfo*> order;
  order.reserve(glyphs->size());
  for (const GlyphInfo& g : *glyphs) order.push_back(&g);
  std::sort(order.begin(), order.end(),
            [](const GlyphInfo* a, const GlyphInfo* b) { return a->unicode_val < b->unicode_val; });

  // The reply is written as text directly: the entries' path texts make up
  // most of it, and they need no escaping.
  static std::atomic<size_t> size_hint{64 * 1024};
  std::string out;
  out.reserve(size_hint.load() + 1024);
  out += "{\"glyphs\":[";
  bool first = true;
  for (const GlyphInfo* g : order) {
    // An adjustment that cannot be read (a file edited by hand) costs the
    // glyph its adjustment here, not the list; generation reports it.
    GlyphTransform t;
    try {
      t = fs.adjustments.of(g->char_);
    } catch (const std::invalid_argument& e) {
      warnings.push_back(
          fmt::format("{}; {} shown unadjusted", e.what(), util::quoted_literal(g->char_)));
      warning_details.push_back(
          coded_warning(glyph_warning_code::kShownUnadjusted,
                        json{{"char", util::quoted_literal(g->char_)}, {"glyph", g->char_}},
                        {e.what(), util::failure_code(e)}));
    }
    if (!first) out.push_back(',');
    first = false;
    append_json(out, glyph_entry(*g, scale, left_bearing, right_bearing, tracking, t.x_shift,
                                 t.y_shift, t.scale, t.lsb_delta, t.rsb_delta, ascender));
  }
  out += "],\"total\":";
  append_json_integer(out, order.size());
  out += ",\"scale\":";
  append_json_double(out, util::round_to_decimals(scale, 5));

  json m = json::object();
  m["upm"] = metric_reported(config, "upm", settings::default_int("upm"));
  m["ascender"] = metric_reported(config, "ascender", settings::default_int("ascender"));
  m["descender"] = metric_reported(config, "descender", settings::default_int("descender"));
  m["line_gap"] = metric_reported(config, "line_gap", settings::default_int("line_gap"));
  m["left_bearing"] =
      metric_reported(config, "left_bearing", settings::default_int("left_bearing"));
  m["right_bearing"] =
      metric_reported(config, "right_bearing", settings::default_int("right_bearing"));
  m["tracking"] = metric_reported(config, "tracking", settings::default_int("tracking"));
  m["space_width"] = metric_reported(config, "space_width", settings::default_int("space_width"));
  m["scale_basis"] = basis == font_builder::ScaleBasis::Capitals ? "capitals" : "tallest";
  // The glyphs whose drawn height reaches cap_height at this scale, and
  // which kind they are (capitals fall back to the tallest glyph when none
  // is drawn).
  m["scale_glyphs"] = font_builder::scale_setting_glyphs(*glyphs, basis);
  m["scale_set_by"] = basis == font_builder::ScaleBasis::Capitals &&
                              font_builder::drawn_heights(*glyphs).cap_height > 0
                          ? "capitals"
                          : "tallest";
  // The heights the font will state: as drawn, or the configured ones.
  font_builder::FontMetrics scaled = metrics;
  scaled.scale = scale;
  const font_builder::StatedHeights stated = font_builder::stated_heights(*glyphs, scaled);
  m["stated_cap_height"] = stated.cap_height;
  m["stated_x_height"] = stated.x_height;
  out += ",\"metrics\":";
  out += m.dump(-1, ' ', false, json::error_handler_t::replace);
  // The sheets' warnings that no glyph of the list carries (a glyph left
  // out over a limit, the sheet as a whole).
  json unattached = json::array();
  for (const svg_parser::LoadedSheet& sheet : sheets->sheets)
    for (const svg_parser::SheetMessage& m : sheet.unattached)
      unattached.push_back({{"sheet", sheet.sheet},
                            {"char", m.glyph},
                            {"text", m.text},
                            {"code", m.code.code},
                            {"params", code_json(m.code)["params"]}});
  if (!unattached.empty()) {
    out += ",\"sheet_warnings\":";
    out += unattached.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  if (!warnings.empty()) {
    out += ",\"warnings\":";
    out += json(warnings).dump(-1, ' ', false, json::error_handler_t::replace);
    out += ",\"warning_details\":";
    out += warning_details.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // The letters composed from the drawn ones, from their code points alone.
  std::vector<char32_t> drawn;
  drawn.reserve(order.size());
  for (const GlyphInfo* g : order) drawn.push_back(static_cast<char32_t>(g->unicode_val));
  out += ",\"composed\":";
  out += composed_list(drawn, fs);
  out.push_back('}');
  size_hint.store(out.size());
  return out;
}

void register_glyph_routes(httplib::Server& server, std::shared_ptr<EditorSession> session) {
  server.Get("/api/glyphs", [session](const httplib::Request& req, httplib::Response& res) {
    get_glyph_list(*session, req, res);
  });
}

}  // namespace app
