/*
 * Decides whether a setting's value may be stored or built with, and words the refusal. The checks
 * take a SettingSpec and return nothing for a good value, or else the first problem found as a
 * Coded, which the public functions cut down to its message or turn into a Problem. Posted values
 * go through posted_problem, which converts whole numbers leniently. Stored values go through
 * stored_value_problem, which has its own rules for whole numbers, texts and paths and hands the
 * other kinds to posted_problem. The build gate, check_stored_settings, sits at the end of the
 * stored path and throws.
 */
#include "font_app/settings/check.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "font_app/settings/problem_codes.h"
#include "util/number_format.h"
#include "util/number_reading.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace settings {

using json = nlohmann::ordered_json;

namespace {

// JSON text of a value for messages and params, on one line. With the default handler dump()
// throws on a string that is not valid UTF-8; `replace` puts a substitute character there, so a
// bad value can still be reported.
std::string dumped(const json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A problem's message with its stable name and the values it names.
struct Coded {
  std::string message;
  // A view, not a copy: it must refer to text that outlives the Coded. as_problem makes an owned
  // string of it.
  std::string_view code;
  json params = json::object();
};

std::optional<Coded> posted_problem(const SettingSpec& spec, const json& value);

// `value_text` is already rendered, as a JSON dump or as decimal digits, so the "value" param is a
// JSON string even when the refused value was a number.
Coded whole_range_coded(const SettingSpec& spec, std::string_view value_text) {
  return {whole_range_message(spec, value_text), problem_code::kNotWhole,
          json{{"key", spec.key}, {"min", spec.min}, {"max", spec.max}, {"value", value_text}}};
}

// Both limits are inclusive. The message shows the number as converted by the caller, not the text
// or fraction it came from.
std::optional<Coded> whole_number_coded(const SettingSpec& spec, std::int64_t value) {
  if (value >= spec.min && value <= spec.max) return std::nullopt;
  return whole_range_coded(spec, std::to_string(value));
}

std::optional<std::string> message_of(std::optional<Coded> problem) {
  if (!problem) return std::nullopt;
  return std::move(problem->message);
}

// Takes one optional sign and then ASCII digits only, after trimming: " +7 " gives 7, while "",
// "-", "1.5" and "12a" give nothing. A number outside the 64-bit range gives nothing too, rather
// than wrapping.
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
    // Tests before multiplying, since signed overflow is undefined. The division truncates toward
    // zero: for digit 8 the bound is -922337203685477580, which may still take the 8 and lands
    // exactly on kMin; for digit 9 it is -922337203685477579, so the same value is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // kMin has no positive counterpart, so negating it would overflow: "-9223372036854775808" is
  // accepted, the same digits without the minus are not.
  if (value == kMin) return std::nullopt;
  return -value;
}

// The last separator is " or ", the earlier ones are commas: three choices read "a", "b" or "c",
// and a single one stands alone.
std::string choices_text(const SettingSpec& spec) {
  std::string out;
  for (size_t i = 0; i < spec.choices.size(); ++i) {
    if (i > 0) out += i + 1 == spec.choices.size() ? " or " : ", ";
    out += fmt::format("\"{}\"", spec.choices[i]);
  }
  return out;
}

// Decodes first, so a text that is not valid UTF-8 is refused whatever its length, and for paths
// as well.
std::optional<Coded> text_length_problem(const SettingSpec& spec, const std::string& text) {
  const auto cps = util::decode_utf8(text);
  if (!cps)
    return Coded{fmt::format("{} is not valid UTF-8", spec.key), problem_code::kNotUtf8,
                 json{{"key", spec.key}}};
  // The unit of max_length depends on the kind: bytes for a path, code points for other texts. A
  // precomposed "é" counts as two in a path and as one in a name.
  const bool bytes = spec.kind == Kind::Path;
  const std::size_t length = bytes ? text.size() : cps->size();
  if (length > spec.max_length)
    return Coded{fmt::format("{} must be a text of at most {} {}, not {}", spec.key,
                             spec.max_length, bytes ? "bytes" : "characters", length),
                 bytes ? problem_code::kTooManyBytes : problem_code::kTooManyCharacters,
                 json{{"key", spec.key}, {"max", spec.max_length}, {"length", length}}};
  return std::nullopt;
}

Coded text_coded(std::string_view key, const json& value) {
  return {text_message(key, value), problem_code::kNotText,
          json{{"key", key}, {"value", dumped(value)}}};
}

// Returns an optional so that the map checks can return it directly. The caller supplies the
// wording because the kerning map describes its shape in more detail; the code and params stay the
// same.
std::optional<Coded> not_map(const SettingSpec& spec, const json& value, std::string message) {
  return Coded{std::move(message), problem_code::kNotMap,
               json{{"key", spec.key}, {"value", dumped(value)}}};
}

// Serves maps and the correction list alike, as size() counts members or elements. Callers run it
// after the type test and before their loop, so an oversized value is refused without looking at
// its entries.
std::optional<Coded> entry_count_problem(const SettingSpec& spec, const json& value) {
  if (value.size() > spec.max_entries)
    return Coded{fmt::format("{} must hold at most {} entries, not {}", spec.key, spec.max_entries,
                             value.size()),
                 problem_code::kTooManyEntries,
                 json{{"key", spec.key}, {"max", spec.max_entries}, {"count", value.size()}}};
  return std::nullopt;
}

Coded not_character(const SettingSpec& spec, const std::string& ch) {
  return {fmt::format("{}: {} is not a single character", spec.key, util::quoted_literal(ch)),
          problem_code::kKeyNotCharacter,
          json{{"key", spec.key}, {"char", util::quoted_literal(ch)}}};
}

// Each key must be a single character and each entry a map of adjustment fields. Only the fields
// listed by transform_fields() are looked up, so other names in an entry pass unnoticed.
std::optional<Coded> transform_map_problem(const SettingSpec& spec, const json& value) {
  if (!value.is_object())
    return not_map(spec, value, fmt::format("{} must be a map, not {}", spec.key, dumped(value)));
  if (auto p = entry_count_problem(spec, value)) return p;
  for (const auto& [ch, record] : value.items()) {
    if (!is_single_character(ch)) return not_character(spec, ch);
    const std::string who = util::quoted_literal(ch);
    if (!record.is_object())
      return Coded{fmt::format("{}: the entry of {} must be a map", spec.key, who),
                   problem_code::kEntryNotMap, json{{"key", spec.key}, {"char", who}}};
    for (const auto& f : transform_fields()) {
      auto it = record.find(std::string(f.field));
      // An absent field is no problem: an entry may adjust just some of the fields.
      if (it == record.end()) continue;
      // util::read_number decides what counts as a number here and in number_map_problem, whereas
      // offsets and kerning values must be JSON numbers.
      const auto v = util::read_number(*it);
      if (!v)
        return Coded{
            fmt::format("{}: {} of {} must be a number, not {}", spec.key, f.field, who,
                        dumped(*it)),
            problem_code::kFieldNotNumber,
            json{{"key", spec.key}, {"field", f.field}, {"char", who}, {"value", dumped(*it)}}};
      if (auto p = transform_field_problem(f.field, *v)) {
        std::string message = fmt::format("{}: {} ({})", spec.key, *p, who);
        // scale has a code of its own because its lower limit is an exclusive 0 and not f.min; its
        // params therefore carry only the maximum.
        if (f.field == "scale")
          return Coded{std::move(message), problem_code::kScaleOutOfRange,
                       json{{"key", spec.key}, {"char", who}, {"max", f.max}}};
        return Coded{std::move(message), problem_code::kFieldOutOfRange,
                     json{{"key", spec.key},
                          {"field", f.field},
                          {"char", who},
                          {"min", f.min},
                          {"max", f.max}}};
      }
    }
  }
  return std::nullopt;
}

std::optional<Coded> number_map_problem(const SettingSpec& spec, const json& value) {
  if (!value.is_object())
    return not_map(spec, value, fmt::format("{} must be a map, not {}", spec.key, dumped(value)));
  if (auto p = entry_count_problem(spec, value)) return p;
  for (const auto& [ch, v] : value.items()) {
    if (!is_single_character(ch)) return not_character(spec, ch);
    const auto n = util::read_number(v);
    // An unreadable value and one out of range share one message and code, since the sentence
    // names both demands. The limits themselves are allowed.
    if (!n || *n < spec.min_number || *n > spec.max_number)
      return Coded{fmt::format("{}: the value of {} must be a number from {:g} to {:g}", spec.key,
                               util::quoted_literal(ch), spec.min_number, spec.max_number),
                   problem_code::kEntryOutOfRange,
                   json{{"key", spec.key},
                        {"char", util::quoted_literal(ch)},
                        {"min", spec.min_number},
                        {"max", spec.max_number}}};
  }
  return std::nullopt;
}

std::optional<Coded> offset_map_problem(const SettingSpec& spec, const json& value) {
  if (!value.is_object())
    return not_map(spec, value, fmt::format("{} must be a map, not {}", spec.key, dumped(value)));
  if (auto p = entry_count_problem(spec, value)) return p;
  for (const auto& [ch, v] : value.items()) {
    if (!is_single_character(ch)) return not_character(spec, ch);
    const std::string who = util::quoted_literal(ch);
    if (!v.is_object())
      return Coded{fmt::format("{}: the entry of {} must be a map of x and y", spec.key, who),
                   problem_code::kEntryNotMap, json{{"key", spec.key}, {"char", who}}};
    // Either axis may be left out, and an empty entry passes; other keys in the entry are not
    // looked at.
    for (const char* axis : {"x", "y"}) {
      auto it = v.find(axis);
      if (it == v.end()) continue;
      // The comparisons are written as negated "within" tests so that NaN, for which both are
      // false, is refused. The type test must come first, as get<double>() throws on a text or a
      // map.
      if (!it->is_number() || !(it->get<double>() >= spec.min_number) ||
          !(it->get<double>() <= spec.max_number))
        return Coded{fmt::format("{}: {} of {} must be a number from {:g} to {:g}", spec.key, axis,
                                 who, spec.min_number, spec.max_number),
                     problem_code::kFieldOutOfRange,
                     json{{"key", spec.key},
                          {"field", axis},
                          {"char", who},
                          {"min", spec.min_number},
                          {"max", spec.max_number}}};
    }
  }
  return std::nullopt;
}

// One pair of the kerning map `key` (kerning or kerning_suggested).
std::optional<Coded> kerning_pair_problem(std::string_view map, const std::string& key,
                                          const json& value) {
  // The limits come from the "kerning" setting whichever map is checked; `map` only decides which
  // name the message and params show.
  const SettingSpec& spec = setting("kerning");
  const std::string pair = util::quoted_literal(key);
  auto cps = util::decode_utf8(key);
  // Counts code points, not bytes: "AV" is a pair, "A" and "AVA" are not, and a precomposed "é" is
  // one character despite its two bytes.
  if (!cps || cps->size() != 2)
    return Coded{fmt::format("{}: {} is not a pair of two characters", map, pair),
                 problem_code::kPairNotTwo, json{{"key", map}, {"pair", pair}}};
  if (!value.is_number())
    return Coded{fmt::format("{}: the value of {} must be a number of font units, not {}", map,
                             pair, value.dump()),
                 problem_code::kKerningNotNumber,
                 json{{"key", map}, {"pair", pair}, {"value", dumped(value)}}};
  const double v = value.get<double>();
  // NaN would pass both comparisons, so finiteness is tested first. Fractions are allowed here:
  // the value is compared as a double and never rounded.
  if (!std::isfinite(v) || v < static_cast<double>(spec.min) || v > static_cast<double>(spec.max))
    return Coded{
        fmt::format("{}: the value of {} must lie within {} to {}", map, pair, spec.min, spec.max),
        problem_code::kKerningOutOfRange,
        json{{"key", map}, {"pair", pair}, {"min", spec.min}, {"max", spec.max}}};
  return std::nullopt;
}

std::optional<Coded> kerning_map_problem(const SettingSpec& spec, const json& value) {
  if (!value.is_object())
    return not_map(spec, value,
                   fmt::format("{} must be a map from a pair of characters to a number, not {}",
                               spec.key, dumped(value)));
  if (auto p = entry_count_problem(spec, value)) return p;
  // Stops at the first bad pair. Passing spec.key on makes the message name the map that really
  // holds it.
  for (const auto& [key, v] : value.items())
    if (auto e = kerning_pair_problem(spec.key, key, v)) return e;
  return std::nullopt;
}

// Refuses fewer things than the reader, baseline_corrections_from_config, leaves out: an unknown
// sheet, empty characters or an offset that is not a number pass here. What is reported is a
// number that cannot be used as offset or row.
std::optional<Coded> correction_list_problem(const SettingSpec& spec, const json& value) {
  if (!value.is_array())
    return Coded{fmt::format("{} must be a list, not {}", spec.key, dumped(value)),
                 problem_code::kNotList, json{{"key", spec.key}, {"value", dumped(value)}}};
  if (auto p = entry_count_problem(spec, value)) return p;
  for (const auto& entry : value) {
    if (!entry.is_object()) continue;  // left out by the reader, as a malformed entry
    auto offset = entry.find("offset");
    if (offset != entry.end() && offset->is_number()) {
      const double v = offset->get<double>();
      // The same limit as the reader's. There such an entry is dropped without a word; here its
      // offset is named, so the loss of the correction can be seen.
      if (!std::isfinite(v) || std::fabs(v) > kMaxBaselineOffset)
        return Coded{
            fmt::format("{}: an offset must lie within -{:g} to {:g}, not {}", spec.key,
                        kMaxBaselineOffset, kMaxBaselineOffset, dumped(*offset)),
            problem_code::kBaselineOffsetOutOfRange,
            json{{"key", spec.key}, {"max", kMaxBaselineOffset}, {"value", dumped(*offset)}}};
    }
    auto row = entry.find("row");
    // A numeric row must be stored as an integer from 0 to 100000: 3 passes, while 3.0, -1 and
    // 100001 are refused. A row that is no number at all passes, and the reader then ignores it.
    if (row != entry.end() && row->is_number() &&
        !(row->is_number_integer() && row->get<double>() >= 0 && row->get<double>() <= 100000))
      return Coded{fmt::format("{}: a row must be a row number, not {}", spec.key, dumped(*row)),
                   problem_code::kRowNotNumber, json{{"key", spec.key}, {"value", dumped(*row)}}};
  }
  return std::nullopt;
}

std::optional<Coded> choice_problem(const SettingSpec& spec, const json& value) {
  // The match is exact, including case. is_string() guards get_ref, which throws for another type;
  // a value that is not a text thus matches nothing and gets the same answer as an unknown choice.
  for (auto c : spec.choices)
    if (value.is_string() && value.get_ref<const std::string&>() == c) return std::nullopt;
  // The params list the choices with commas alone, without the English " or " of the message, so
  // that a translated sentence can use them.
  std::string names;
  for (auto c : spec.choices) names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", c);
  return Coded{fmt::format("{} must be {}", spec.key, choices_text(spec)), problem_code::kNotChoice,
               json{{"key", spec.key}, {"choices", names}, {"value", dumped(value)}}};
}

// Why a posted value cannot be stored, with its code.
std::optional<Coded> posted_problem(const SettingSpec& spec, const json& value) {
  switch (spec.kind) {
    case Kind::Whole: {
      // Conversion comes before the range test, so the text "12", 12.9 and true are judged as 12,
      // 12 and 1. A value that cannot be converted is quoted as posted; one out of range is shown
      // converted, 1000.7 as 1000.
      auto n = to_whole_number(value);
      if (!n) return whole_range_coded(spec, dumped(value));
      return whole_number_coded(spec, *n);
    }
    case Kind::Text:
    case Kind::Path:
      if (!value.is_string()) return text_coded(spec.key, value);
      return text_length_problem(spec, value.get_ref<const std::string&>());
    case Kind::Choice:
      return choice_problem(spec, value);
    case Kind::TransformMap:
      return transform_map_problem(spec, value);
    case Kind::NumberMap:
      return number_map_problem(spec, value);
    case Kind::KerningMap:
      return kerning_map_problem(spec, value);
    case Kind::CorrectionList:
      return correction_list_problem(spec, value);
    case Kind::OffsetMap:
      return offset_map_problem(spec, value);
  }
  // A value that falls through the switch is accepted, so a new kind needs a case of its own
  // above.
  return std::nullopt;
}

std::optional<Problem> as_problem(std::optional<Coded> c) {
  if (!c) return std::nullopt;
  return Problem{std::move(c->message), std::string(c->code), std::move(c->params)};
}

// The stored value as the build run takes it: a finite number, rounded to a
// whole unit (space_width truncated toward zero).
std::optional<Coded> stored_whole_problem(const SettingSpec& spec, const json& value) {
  const std::string text = dumped(value);
  // Stricter than the posted path: a stored text "12" or a boolean is refused here, although
  // to_whole_number would convert it.
  if (!value.is_number()) return whole_range_coded(spec, text);
  // Must precede the integer test, because is_number_integer() is true for unsigned values as
  // well.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // Compared as unsigned before the cast: 2^64-1 would otherwise turn into -1 and could pass a
    // range that includes negative numbers.
    if (u > static_cast<std::uint64_t>(spec.max)) return whole_range_coded(spec, text);
    return whole_number_coded(spec, static_cast<std::int64_t>(u));
  }
  if (value.is_number_integer()) return whole_number_coded(spec, value.get<std::int64_t>());
  const double d = value.get<double>();
  if (!std::isfinite(d)) return whole_range_coded(spec, text);
  // The limits apply to the rounded number. With a maximum of 1000, 1000.5 goes to the even 1000
  // and passes, while 1000.6 becomes 1001 and fails; for space_width 1000.9 is cut to 1000 and
  // passes.
  const double whole = spec.key == "space_width" ? std::trunc(d) : util::round_half_even(d);
  if (whole < static_cast<double>(spec.min) || whole > static_cast<double>(spec.max))
    return whole_range_coded(spec, text);
  return std::nullopt;
}

// The two names the font file names are made of: the build cannot do
// without a text. The other names take any stored value's JSON text.
bool text_required(const SettingSpec& spec) {
  return spec.key == "family_name" || spec.key == "style_name";
}

// The problems of the kinds that stop a build come with their code; the
// others with their message alone.
std::optional<Coded> stored_value_problem(const SettingSpec& spec, const json& value) {
  switch (spec.kind) {
    case Kind::Whole:
      return stored_whole_problem(spec, value);
    case Kind::Text:
      if (!value.is_string()) {
        if (text_required(spec)) return text_coded(spec.key, value);
        return std::nullopt;
      }
      return text_length_problem(spec, value.get_ref<const std::string&>());
    case Kind::Path:
      if (!value.is_string()) return std::nullopt;  // the readers say so where they need it
      return text_length_problem(spec, value.get_ref<const std::string&>());
    // Choices, maps and the correction list follow the same rules stored as posted.
    default:
      return posted_problem(spec, value);
  }
}

}  // namespace

// Only converts; the caller checks the setting's range. Booleans give 1 or 0, fractions lose their
// decimals toward zero (-2.9 gives -2), texts go through parse_whole_text, and null, lists and
// maps give nothing.
std::optional<std::int64_t> to_whole_number(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Unsigned values are handled before the integer case, which is true for them too and would wrap
  // those above the signed maximum.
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
    // The test above has to come first: casting a double that does not fit the integer type is
    // undefined behaviour.
    return static_cast<std::int64_t>(d);
  }
  if (value.is_string()) return parse_whole_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::string whole_range_message(const SettingSpec& spec, std::string_view value_text) {
  return fmt::format("{} must be a whole number from {} to {}, not {}", spec.key, spec.min,
                     spec.max, value_text);
}

std::string text_message(std::string_view key, const json& value) {
  return fmt::format("{} must be a text, not {}", key, dumped(value));
}

std::optional<std::string> whole_number_problem(const SettingSpec& spec, std::int64_t value) {
  return message_of(whole_number_coded(spec, value));
}

std::optional<std::string> posted_value_problem(const SettingSpec& spec, const json& value) {
  return message_of(posted_problem(spec, value));
}

// Runs the same check as posted_value_problem, so the two agree on which values are refused and on
// the message; this one keeps the code and params.
std::optional<Problem> posted_value_check(const SettingSpec& spec, const json& value) {
  return as_problem(posted_problem(spec, value));
}

// Checks one field outside a whole map. The message is the bare sentence of
// transform_field_problem, without the setting's key and character that transform_map_problem
// adds; `ch` is not checked and only goes into the params.
std::optional<Problem> transform_field_check(std::string_view field, double value,
                                             std::string_view ch) {
  auto message = transform_field_problem(field, value);
  if (!message) return std::nullopt;
  const FieldRange* f = find_transform_field(field);
  if (!f) return Problem{*message, std::string(problem_code::kFieldNotNumber), json::object()};
  if (field == "scale")
    return Problem{*message, std::string(problem_code::kScaleOutOfRange),
                   json{{"key", "glyph_transforms"}, {"char", ch}, {"max", f->max}}};
  return Problem{*message, std::string(problem_code::kFieldOutOfRange),
                 json{{"key", "glyph_transforms"},
                      {"field", field},
                      {"char", ch},
                      {"min", f->min},
                      {"max", f->max}}};
}

std::optional<std::string> transform_field_problem(std::string_view field, double value) {
  const FieldRange* f = find_transform_field(field);
  if (!f) return fmt::format("{} is not an adjustment field", field);
  if (field == "scale") {
    // Zero is excluded and the maximum included. Negating the whole condition also refuses NaN,
    // which fails each comparison; the range test for the other fields works the same way, with
    // both limits allowed.
    if (!(value > 0.0 && value <= f->max))
      return fmt::format("scale must be a number above 0 and at most {:g}", f->max);
    return std::nullopt;
  }
  if (!(value >= f->min && value <= f->max))
    return fmt::format("{} must be a number from {:g} to {:g}", field, f->min, f->max);
  return std::nullopt;
}

// Checks a single pair by the rule that kerning_map_problem applies to each entry, so a pair
// accepted here is also accepted within the map. The limit on the number of entries is not tested.
std::optional<std::string> kerning_entry_problem(const std::string& key, const json& value) {
  return message_of(kerning_pair_problem("kerning", key, value));
}

std::optional<Problem> kerning_entry_check(const std::string& key, const json& value) {
  return as_problem(kerning_pair_problem("kerning", key, value));
}

bool is_single_character(std::string_view text) {
  return util::single_code_point(text).has_value();
}

// Walks the schema and not the configuration: problems come in schema order, at most one per
// setting, and keys the schema does not know are ignored. A configuration that is not an object
// yields no problems.
std::vector<SettingProblem> stored_setting_problems(const json& config) {
  std::vector<SettingProblem> problems;
  if (!config.is_object()) return problems;
  for (const auto& spec : schema()) {
    auto it = config.find(std::string(spec.key));
    // A setting that is not stored is no problem, not even one of the names the build requires as
    // text.
    if (it == config.end()) continue;
    if (auto p = stored_value_problem(spec, *it))
      problems.push_back({std::string(spec.key), std::move(p->message), spec.default_value(),
                          std::string(p->code), std::move(p->params)});
  }
  return problems;
}

// Problems of the other kinds, such as paths, choices and maps, are still listed by
// stored_setting_problems but do not stop a build.
bool blocks_build(const SettingSpec& spec) {
  return spec.kind == Kind::Whole || spec.kind == Kind::Text;
}

std::vector<SettingProblem> build_blocking_problems(const json& config) {
  std::vector<SettingProblem> out;
  // The key is looked up before the problem is moved from. Moving is allowed because the loop owns
  // the temporary list, and the schema order is kept.
  for (auto& p : stored_setting_problems(config))
    if (blocks_build(setting(p.key))) out.push_back(std::move(p));
  return out;
}

// Collects the blocking problems into one exception, joined by "; ", so that two bad settings are
// reported together and not one per attempt. Returns normally when there are none.
void check_stored_settings(const json& config) {
  std::string message;
  for (const auto& p : build_blocking_problems(config)) {
    if (!message.empty()) message += "; ";
    message += p.message;
  }
  if (!message.empty()) throw SettingsError(message);
}

}  // namespace settings
