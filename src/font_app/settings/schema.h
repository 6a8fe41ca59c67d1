// The settings schema: one table that says, for every key of the
// configuration, its kind, its default, its range or choices, its limits and
// what it means. Every check of a stored or posted value, every default a
// reader uses, the shipped resource configuration and the settings reference
// in the docs are derived from it; nothing else in the program knows a
// default or a range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

enum class Kind {
  Whole,           // a whole number within [min, max]
  Text,            // a text of at most max_length characters
  Choice,          // one of `choices`, matched exactly (case matters)
  Path,            // a file or folder path: a text of at most max_length bytes
  TransformMap,    // character -> per-glyph adjustment record
  NumberMap,       // character -> number within [min_number, max_number]
  KerningMap,      // two characters -> whole font units within [min, max]
  CorrectionList,  // baseline corrections: a list of records
};

// How a key takes part in the settings endpoint.
enum class Posted {
  No,       // written by its own endpoint (or only by hand)
  Convert,  // POST /api/config, whole-number conversion first (see to_whole_number)
  AsIs,     // POST /api/config, checked as given
};

struct SettingSpec {
  std::string_view key;
  Kind kind = Kind::Text;
  Posted posted = Posted::No;
  // The default: what a reader uses when the key is absent and what a new
  // configuration starts with. A JSON literal, parsed by default_value().
  std::string_view default_json;
  std::int64_t min = 0;  // Whole, KerningMap
  std::int64_t max = 0;
  double min_number = 0.0;  // NumberMap
  double max_number = 0.0;
  std::vector<std::string_view> choices;  // Choice
  std::size_t max_length = 0;             // Text, Path: characters (Path: bytes)
  std::size_t max_entries = 0;            // maps and lists
  bool recommended = false;               // set by "apply recommended metrics"
  bool in_resource_file = true;           // shipped in the resource configuration
  std::string_view description;

  nlohmann::ordered_json default_value() const;
};

// The table, in the order of the resource configuration file.
const std::vector<SettingSpec>& schema();

// The key's row, or nullptr for a key the schema does not know.
const SettingSpec* find_setting(std::string_view key);

// The row of a key the program itself names; throws std::logic_error for an
// unknown key, which is a programming error.
const SettingSpec& setting(std::string_view key);

// A reader's default for `key` (setting(key).default_value()).
nlohmann::ordered_json default_of(std::string_view key);
int default_int(std::string_view key);
std::string default_text(std::string_view key);

// Every key shipped in the resource configuration with its default, in
// table order: the resource configuration file's content.
nlohmann::ordered_json default_config();

// The per-glyph adjustment record's fields (GlyphTransform): their ranges.
struct FieldRange {
  std::string_view field;
  double min;
  double max;
  double neutral;
  std::string_view description;
};
const std::vector<FieldRange>& transform_fields();
const FieldRange* find_transform_field(std::string_view field);

// Limits of a baseline correction: how far beyond the extent of its sheet's
// glyphs a baseline may be put, as a share of the extent's height (and at
// least kBaselineMarginMin units), and the largest offset a stored
// correction may hold.
inline constexpr double kBaselineMarginShare = 0.5;
inline constexpr double kBaselineMarginMin = 100.0;
inline constexpr double kMaxBaselineOffset = 1e6;

// The schema as JSON for GET /api/settings/schema: {"settings": [...],
// "transform_fields": [...], "baseline": {...}}.
nlohmann::ordered_json schema_json();

// The settings reference of the docs, in Markdown.
std::string settings_reference_markdown();

}  // namespace settings
