// The typed settings record: the configuration read once, where it enters
// the program (the service, the command-line compiler), and handed to the
// compiler, the web kit and the spacing suggestions, none of which reads
// JSON.
//
// A configuration file can be edited by hand, and a value the builders
// cannot use is judged by the schema (check.h): the metrics and names stop
// a build before it starts, but a per-glyph value that is not a number only
// costs its glyph, and a bad kerning or mark offsets setting costs each
// format that reads it. So the record keeps such a value's failure beside
// it, and the reader that needs the value fails where it always did.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/settings/check.h"
#include "util/coded_error.h"

namespace settings {

// Why a stored value cannot be used: the English text and its stable name
// (problem_codes.h). Empty when the value can be used.
struct ReadFailure {
  std::string text;
  util::FailureCode code;

  bool empty() const { return text.empty(); }
  // Throws std::invalid_argument with `text`, carrying `code`.
  [[noreturn]] void raise() const;
};

// A number read from the file, or what kept it from being read.
struct ReadNumber {
  double value = 0.0;
  ReadFailure error;  // empty when `value` holds the number

  // The number; throws std::invalid_argument with `error` when it has one.
  double get() const;
};

// A glyph's adjustment record as stored under "glyph_transforms": each field
// present or absent, read by the number reading (numbers, true/false as 1/0,
// texts in decimal notation).
struct StoredAdjustment {
  ReadFailure error;  // the record is not a map: every field fails with this
  std::optional<ReadNumber> x_shift, y_shift, scale, lsb_delta, rsb_delta;
};

// Reads one record of "glyph_transforms" for the glyph `ch` (its
// character, for messages). A null record counts as none.
StoredAdjustment read_adjustment(const nlohmann::ordered_json& record, std::string_view ch);

// The five values of a glyph's adjustment.
struct GlyphAdjustment {
  double x_shift = 0.0;    // SVG units, to the right
  double y_shift = 0.0;    // SVG units, upwards
  double scale = 1.0;      // the glyph's own factor on top of the uniform scale
  double lsb_delta = 0.0;  // font units added to the left bearing
  double rsb_delta = 0.0;  // font units added to the right bearing
};

// "glyph_transforms" and the older "glyph_vertical_offsets". Each value is
// given on its own when asked for, so a writer decides which failures end
// the font and which only skip the glyph; one that cannot be read throws
// std::invalid_argument.
class GlyphAdjustments {
 public:
  GlyphAdjustments() = default;
  explicit GlyphAdjustments(const nlohmann::ordered_json& config);
  // Only the glyph `ch`'s entries, for a reader of one glyph.
  GlyphAdjustments(const nlohmann::ordered_json& config, std::string_view ch);

  double scale(std::string_view ch) const;      // 1.0 when absent
  double lsb_delta(std::string_view ch) const;  // 0.0 when absent
  double rsb_delta(std::string_view ch) const;
  double x_shift(std::string_view ch) const;
  // The record's y_shift when it has one (even 0); otherwise the glyph's
  // entry in glyph_vertical_offsets; otherwise 0.
  double y_shift(std::string_view ch) const;
  // All five.
  GlyphAdjustment of(std::string_view ch) const;

 private:
  const StoredAdjustment* record(std::string_view ch) const;
  // The field of the glyph's record, or `fallback` when either is absent.
  double field(std::string_view ch, std::optional<ReadNumber> StoredAdjustment::*f,
               double fallback) const;
  void read(const nlohmann::ordered_json& config, const std::string* only);

  ReadFailure transforms_error_;  // "glyph_transforms" is not a map
  ReadFailure offsets_error_;     // "glyph_vertical_offsets" is not a map
  std::map<std::string, StoredAdjustment, std::less<>> records_;
  std::map<std::string, ReadNumber, std::less<>> offsets_;
};

// One kerning pair: two code points and whole font units.
struct KerningEntry {
  char32_t left = 0;
  char32_t right = 0;
  int value = 0;
};

// One letter's mark move, whole font units.
struct MarkOffset {
  int x = 0;
  int y = 0;
};

enum class ScaleBasis { Tallest, Capitals };
enum class TtfHinting { None, Auto };

// The configuration as the builders use it. Whole numbers are as the
// build run rounds them (space_width truncated toward zero); a setting the
// schema refuses holds its default here and is listed in `problems`.
struct FontSettings {
  // The metrics.
  int upm = 0, ascender = 0, descender = 0, line_gap = 0, cap_height = 0, x_height = 0;
  int left_bearing = 0, right_bearing = 0, tracking = 0, space_width = 0;

  // The names.
  std::string font_name, family_name, style_name, version, copyright, designer, manufacturer;

  // Choices: the value, or the failure of the text stored.
  ScaleBasis scale_basis = ScaleBasis::Tallest;
  ReadFailure scale_basis_error;
  TtfHinting ttf_hinting = TtfHinting::None;
  ReadFailure ttf_hinting_error;

  GlyphAdjustments adjustments;

  // Pairs in stored order, or why the setting cannot be read.
  std::vector<KerningEntry> kerning;
  ReadFailure kerning_error;

  std::map<std::string, MarkOffset, std::less<>> mark_offsets;
  ReadFailure mark_offsets_error;

  // What the schema refuses in the stored file (stored_setting_problems).
  std::vector<SettingProblem> problems;

  // The values used; each throws std::invalid_argument with its error
  // (ReadFailure::raise).
  ScaleBasis scale_basis_used() const;
  TtfHinting ttf_hinting_used() const;
  const std::vector<KerningEntry>& kerning_used() const;
  const std::map<std::string, MarkOffset, std::less<>>& mark_offsets_used() const;
};

// Reads the configuration. Never throws for what a value holds; a
// configuration that is not a map reads as all defaults with one problem.
FontSettings read_font_settings(const nlohmann::ordered_json& config);

// The defaults of every setting, as read_font_settings of an empty map.
FontSettings default_font_settings();

// Throws SettingsError (the messages joined by "; ", carrying the first
// problem's code) when a problem stops a build: the metrics and the names,
// which every format needs.
void require_buildable(const FontSettings& s);

}  // namespace settings
