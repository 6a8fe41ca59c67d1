/*
 * Keeps one table of settings and derives from it the defaults, a default configuration, a JSON
 * description and a Markdown reference. make_schema fills the rows and schema() holds them in a
 * static vector, so the pointers and references the lookups return stay valid while the program
 * runs. Row order carries through to the outputs. Defaults are stored as JSON literals and parsed
 * on request. A new Kind needs a case in kind_name and in settings_reference_markdown, and its
 * limits added to schema_json.
 */
#include "font_app/settings/schema.h"

#include <fmt/format.h>

#include <stdexcept>

namespace settings {

using json = nlohmann::ordered_json;

namespace {

// Names go to the name table as UTF-16 (two platforms each), whose offsets
// are 16 bits: these lengths keep the whole table far below 64 KiB.
constexpr std::size_t kNameLength = 256;
// At two bytes per UTF-16 unit, 4096 units stored for two platforms take 16384 bytes, a quarter of
// 64 KiB.
constexpr std::size_t kCopyrightLength = 4096;
// Counted in bytes, while the two lengths above count characters.
constexpr std::size_t kPathLength = 4096;
// A sheet pair holds a few hundred glyphs; these leave room for every
// character of the blocks a font may map, and keep the file small enough to
// load at every request.
constexpr std::size_t kMaxGlyphEntries = 4096;
// Applies to "kerning" and "kerning_suggested" separately, so each map may hold this many pairs.
constexpr std::size_t kMaxKerningPairs = 10000;
constexpr std::size_t kMaxCorrections = 256;

// Sets only what every kind shares. A max_length or max_entries left at zero counts as not set,
// and schema_json leaves it out. The views do not copy their text, so key and default_json must
// outlive the table, as string literals do.
SettingSpec row(std::string_view key, Kind kind, Posted posted, std::string_view default_json) {
  SettingSpec s;
  s.key = key;
  s.kind = kind;
  s.posted = posted;
  s.default_json = default_json;
  return s;
}

// The order of the rows here is the order of the keys in default_config. find_setting stops at the
// first match, so a second row with the same key would be hidden from it.
std::vector<SettingSpec> make_schema() {
  std::vector<SettingSpec> t;
  // `def` is JSON, so a text default carries its own quotes: "\"Regular\"" parses to Regular,
  // while a bare word would make default_value() throw.
  auto text = [&](std::string_view key, std::string_view def, std::size_t len,
                  std::string_view description) {
    SettingSpec s = row(key, Kind::Text, Posted::AsIs, def);
    s.max_length = len;
    s.description = description;
    t.push_back(s);
  };
  // Marks the row as recommended as well, so a whole number that should stay out of the
  // recommended metrics cannot be added through this helper as it stands.
  auto whole = [&](std::string_view key, std::string_view def, std::int64_t lo, std::int64_t hi,
                   std::string_view description) {
    SettingSpec s = row(key, Kind::Whole, Posted::Convert, def);
    s.min = lo;
    s.max = hi;
    s.recommended = true;
    s.description = description;
    t.push_back(s);
  };
  auto path = [&](std::string_view key, std::string_view def, std::string_view description) {
    SettingSpec s = row(key, Kind::Path, Posted::No, def);
    s.max_length = kPathLength;
    s.description = description;
    t.push_back(s);
  };
  // The default must be one of `choices`, written with JSON quotes, while the choices themselves
  // are bare words.
  auto choice = [&](std::string_view key, std::string_view def,
                    std::vector<std::string_view> choices, std::string_view description) {
    SettingSpec s = row(key, Kind::Choice, Posted::AsIs, def);
    s.choices = std::move(choices);
    s.description = description;
    t.push_back(s);
  };

  text("font_name", "\"Vantor\"", kNameLength,
       "The font's name as the page shows it; no font table reads it.");
  text("family_name", "\"Vantor\"", kNameLength,
       "Family name (name IDs 1 and 16, CFF FamilyName); with style_name it makes the file names.");
  text("style_name", "\"Regular\"", kNameLength,
       "Style name (name IDs 2 and 17); also sets the weight class and the italic bits.");
  text("version", "\"1.000\"", kNameLength, "Font version text (name ID 5, head.fontRevision).");
  text("copyright", "\"\"", kCopyrightLength, "Copyright notice (name ID 0, CFF Notice).");
  text("designer", "\"\"", kNameLength, "Designer (name ID 9).");
  text("manufacturer", "\"\"", kNameLength, "Manufacturer (name ID 8).");
  whole("upm", "1000", 16, 16384, "Units per em (head.unitsPerEm).");
  whole("ascender", "780", 1, 32767, "Ascender in font units (hhea, OS/2 typo and win ascent).");
  // The sign is part of the value: a depth of 220 units below the baseline is stored as -220, so
  // the upper bound is 0.
  whole("descender", "-220", -32768, 0, "Descender in font units, 0 or below.");
  whole("line_gap", "0", -32768, 32767, "Line gap in font units.");
  // The lower bound is 1 because the uniform scale is derived from this height: 0 would shrink the
  // glyphs to nothing.
  whole("cap_height", "700", 1, 32767,
        "Capital height in font units: the uniform scale brings the scale basis to it.");
  whole("x_height", "500", 1, 32767, "x-height in font units (OS/2 sxHeight).");
  whole("left_bearing", "40", -32768, 32767, "Space added before every glyph's ink, font units.");
  whole("right_bearing", "40", -32768, 32767, "Space added after every glyph's ink, font units.");
  whole("tracking", "0", -32768, 32767, "Added to every glyph's advance, font units.");
  // An advance is an unsigned 16-bit number in the font, hence 0 to 65535 where the bearings have
  // a signed range.
  whole("space_width", "300", 0, 65535, "Advance of the space, font units.");
  choice("scale_basis", "\"tallest\"", {"tallest", "capitals"},
         "What the uniform scale brings to cap_height: the tallest glyph above its baseline, "
         "or the drawn capitals.");
  choice("ttf_hinting", "\"none\"", {"none", "auto"},
         "Hinting of the TTF: none, or automatic hinting with ttfautohint.");
  path("svg_en", "\"./svg/en.svg\"",
       "Path of the English sheet; a relative path is taken against the resource folder.");
  path("svg_ru", "\"./svg/ru.svg\"",
       "Path of the Russian sheet; a relative path is taken against the resource folder.");
  path("svg_dir", "\"\"", "The sheet folder last chosen.");
  path("output_dir", "\"../output/\"",
       "Where the fonts are written; a relative path is taken against the program's folder.");
  {
    // The braces fill the first four members in declaration order (key, kind, posted,
    // default_json), so reordering SettingSpec would break these rows. The ranges of the record's
    // fields are in transform_fields(), since each field has its own.
    SettingSpec s{"glyph_transforms", Kind::TransformMap, Posted::No, "{}"};
    s.max_entries = kMaxGlyphEntries;
    s.description =
        "Per-glyph adjustments: character -> {x_shift, y_shift, scale, lsb_delta, rsb_delta}.";
    t.push_back(s);
  }
  {
    // Uses min_number and max_number, as its values may be fractions; min and max are integers.
    // The range equals that of y_shift in transform_fields().
    SettingSpec s{"glyph_vertical_offsets", Kind::NumberMap, Posted::No, "{}"};
    s.max_entries = kMaxGlyphEntries;
    s.min_number = -100000.0;
    s.max_number = 100000.0;
    s.description = "Older per-glyph vertical shifts in SVG units (up when positive).";
    t.push_back(s);
  }
  {
    // The bound on an offset is kMaxBaselineOffset, which the row does not hold; schema_json
    // reports it under "baseline".
    SettingSpec s = row("baseline_corrections", Kind::CorrectionList, Posted::No, "[]");
    s.max_entries = kMaxCorrections;
    s.description = "Moved baselines: {sheet, row, chars, offset} per row, offset in SVG units.";
    t.push_back(s);
  }
  {
    // Left out of default_config by in_resource_file, yet default_of("kerning") still gives the
    // empty map.
    SettingSpec s{"kerning", Kind::KerningMap, Posted::AsIs, "{}"};
    s.min = -10000;
    s.max = 10000;
    s.max_entries = kMaxKerningPairs;
    s.in_resource_file = false;
    s.description = "Kerning pairs: two characters -> font units added between them.";
    t.push_back(s);
  }
  {
    // Has the same limits as "kerning", so a set of pairs that fits one map fits the other.
    SettingSpec s{"kerning_suggested", Kind::KerningMap, Posted::No, "{}"};
    s.min = -10000;
    s.max = 10000;
    s.max_entries = kMaxKerningPairs;
    s.in_resource_file = false;
    s.description =
        "The pairs the last kerning suggestion stored, to tell them from pairs set by hand.";
    t.push_back(s);
  }
  return t;
}

// These names appear in the schema JSON and in the reference, so renaming one changes both. The
// switch has no default case, which lets a compiler warn about an enumerator without a name.
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Whole:
      return "whole";
    case Kind::Text:
      return "text";
    case Kind::Choice:
      return "choice";
    case Kind::Path:
      return "path";
    case Kind::TransformMap:
      return "transform_map";
    case Kind::NumberMap:
      return "number_map";
    case Kind::KerningMap:
      return "kerning_map";
    case Kind::CorrectionList:
      return "correction_list";
  }
  return "";
}

}  // namespace

// Parses anew at each call, so the caller owns the result and may change it without touching the
// table. A malformed literal throws here, at first use, and not when the table is built.
json SettingSpec::default_value() const {
  return json::parse(default_json);
}

const std::vector<SettingSpec>& schema() {
  static const std::vector<SettingSpec> table = make_schema();
  return table;
}

const SettingSpec* find_setting(std::string_view key) {
  for (const auto& s : schema())
    if (s.key == key) return &s;
  return nullptr;
}

// Throws where find_setting returns null, so default_of, default_int and default_text also fail on
// a misspelt key instead of giving a made-up default.
const SettingSpec& setting(std::string_view key) {
  if (const auto* s = find_setting(key)) return *s;
  throw std::logic_error(fmt::format("no setting {}", key));
}

json default_of(std::string_view key) {
  return setting(key).default_value();
}

// The row's default must be a JSON number: "descender" gives -220, but "version" throws, because
// its default "1.000" is a quoted text.
int default_int(std::string_view key) {
  return default_of(key).get<int>();
}

std::string default_text(std::string_view key) {
  return default_of(key).get<std::string>();
}

// ordered_json keeps insertion order, which is what carries the table's order into the result.
json default_config() {
  json cfg = json::object();
  for (const auto& s : schema())
    if (s.in_resource_file) cfg[std::string(s.key)] = s.default_value();
  return cfg;
}

// Members are field, min, max, neutral, description. The neutral value leaves the glyph unchanged:
// 1 for the factor, 0 for the shifts and deltas. The min of scale is itself excluded, as its
// description says, which the number alone cannot show.
const std::vector<FieldRange>& transform_fields() {
  static const std::vector<FieldRange> fields = {
      {"x_shift", -100000.0, 100000.0, 0.0, "moves the outline right, SVG units"},
      {"y_shift", -100000.0, 100000.0, 0.0, "moves the outline up, SVG units"},
      {"scale", 0.0, 100.0, 1.0, "the glyph's own factor on top of the uniform scale, above 0"},
      {"lsb_delta", -16384.0, 16384.0, 0.0, "added to the left bearing, font units"},
      {"rsb_delta", -16384.0, 16384.0, 0.0, "added to the right bearing, font units"},
  };
  return fields;
}

const FieldRange* find_transform_field(std::string_view field) {
  for (const auto& f : transform_fields())
    if (f.field == field) return &f;
  return nullptr;
}

json schema_json() {
  json list = json::array();
  for (const auto& s : schema()) {
    json e = json::object();
    e["key"] = s.key;
    e["kind"] = kind_name(s.kind);
    e["default"] = s.default_value();
    // Convert and AsIs both become true; the difference between them is not reported.
    e["posted"] = s.posted != Posted::No;
    // Chosen by kind and not by a non-zero value, because 0 is a real bound, such as the max of
    // "descender".
    if (s.kind == Kind::Whole || s.kind == Kind::KerningMap) {
      e["min"] = s.min;
      e["max"] = s.max;
    }
    if (s.kind == Kind::NumberMap) {
      e["min"] = s.min_number;
      e["max"] = s.max_number;
    }
    if (s.kind == Kind::Choice) e["choices"] = s.choices;
    // A missing max_length, max_entries or recommended stands for no limit or false, so a reader
    // of this JSON must not expect the keys in every row.
    if (s.max_length) e["max_length"] = s.max_length;
    if (s.max_entries) e["max_entries"] = s.max_entries;
    if (s.recommended) e["recommended"] = true;
    e["description"] = s.description;
    list.push_back(std::move(e));
  }
  json fields = json::array();
  // Each inner pair starts with a text, so the JSON library builds an object from the list and not
  // an array of arrays.
  for (const auto& f : transform_fields())
    fields.push_back({{"field", f.field},
                      {"min", f.min},
                      {"max", f.max},
                      {"neutral", f.neutral},
                      {"description", f.description}});
  json out = json::object();
  out["settings"] = std::move(list);
  out["transform_fields"] = std::move(fields);
  out["baseline"] = {{"margin_share", kBaselineMarginShare},
                     {"margin_min", kBaselineMarginMin},
                     {"max_offset", kMaxBaselineOffset}};
  return out;
}

// The output depends only on the tables and constants, so it can be compared with the stored
// document. Changing a row, a limit or a description means generating that document again.
std::string settings_reference_markdown() {
  std::string out =
      "# Settings reference\n\n"
      "<!-- Generated from the settings schema (src/font_app/settings/schema.cpp) by\n"
      "     `build/kestrelle-settings-doc`; a test fails when this file differs. -->\n\n"
      "Every key of the configuration file (`config.json`). A key that is absent takes its\n"
      "default. Values are checked against these limits wherever they are written (the\n"
      "settings endpoint, the glyph, bearing, kerning and baseline endpoints); a value\n"
      "read back from a file edited by hand that breaks them is reported and its default\n"
      "used instead. Choices are matched exactly: \"AUTO\" is not \"auto\".\n\n"
      "| Key | Kind | Default | Allowed | Meaning |\n|---|---|---|---|---|\n";
  for (const auto& s : schema()) {
    std::string allowed;
    switch (s.kind) {
      case Kind::Whole:
        allowed = fmt::format("{} to {}", s.min, s.max);
        break;
      case Kind::Text:
        allowed = fmt::format("text, at most {} characters", s.max_length);
        break;
      case Kind::Path:
        allowed = fmt::format("path, at most {} bytes", s.max_length);
        break;
      case Kind::Choice: {
        // The separator goes before each choice but the first, giving `none`, `auto`.
        for (auto c : s.choices) allowed += (allowed.empty() ? "" : ", ") + fmt::format("`{}`", c);
        break;
      }
      case Kind::TransformMap:
        allowed = fmt::format("at most {} characters, fields below", s.max_entries);
        break;
      case Kind::NumberMap:
        allowed = fmt::format("at most {} characters, {:g} to {:g}", s.max_entries, s.min_number,
                              s.max_number);
        break;
      case Kind::KerningMap:
        allowed = fmt::format("at most {} pairs of two characters, {} to {}", s.max_entries, s.min,
                              s.max);
        break;
      case Kind::CorrectionList:
        // {:g} keeps six significant digits, so the limit of 1e6 prints as 1e+06, while 100000 in
        // the number map prints in full.
        allowed = fmt::format("at most {} entries, offset within ±{:g}", s.max_entries,
                              kMaxBaselineOffset);
        break;
    }
    // Prints the default as its JSON literal, so texts keep their quotes. A vertical bar in a
    // description would split the table cell.
    out += fmt::format("| `{}` | {} | `{}` | {} | {} |\n", s.key, kind_name(s.kind), s.default_json,
                       allowed, s.description);
  }
  out +=
      "\n## Per-glyph adjustments (`glyph_transforms`)\n\n"
      "| Field | From | To | Neutral | Meaning |\n|---|---|---|---|---|\n";
  for (const auto& f : transform_fields())
    out += fmt::format("| `{}` | {:g} | {:g} | {:g} | {} |\n", f.field, f.min, f.max, f.neutral,
                       f.description);
  // With a share of 0.5 and a minimum of 100, an extent 800 units high is widened by 400, and one
  // 150 high by 100, not 75.
  out += fmt::format(
      "\n## Baselines\n\n"
      "A baseline moved through the page must lie within its sheet's glyphs' extent, widened\n"
      "by {:g} of its height (at least {:g} units) above and below; the row must exist.\n",
      kBaselineMarginShare, kBaselineMarginMin);
  return out;
}

}  // namespace settings
