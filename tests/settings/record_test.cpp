#include "font_app/settings/record.h"

#include <gtest/gtest.h>

#include <string>

#include "font_app/settings/check.h"
#include "util/coded_error.h"

namespace {

using json = nlohmann::ordered_json;

// The record holds what the builders use: whole numbers as the build rounds
// them, texts, choices; a value the schema refuses holds its default and is
// listed, and only the metrics and names stop a build.
TEST(SettingsRecord, ValuesAsTheBuildersUseThem) {
  const auto s = settings::read_font_settings(json{{"upm", 2048.5},
                                                   {"space_width", 300.9},
                                                   {"family_name", "Nord"},
                                                   {"copyright", 2024},
                                                   {"scale_basis", "capitals"},
                                                   {"ttf_hinting", "auto"},
                                                   {"kerning", {{"AV", -40.4}}},
                                                   {"mark_offsets", {{"é", {{"y", 12.6}}}}}});
  EXPECT_EQ(s.upm, 2048);  // ties to even
  EXPECT_EQ(s.space_width, 300);
  EXPECT_EQ(s.ascender, 780);
  EXPECT_EQ(s.family_name, "Nord");
  EXPECT_EQ(s.style_name, "Regular");
  EXPECT_EQ(s.copyright, "2024");  // the JSON text of what is not a text
  EXPECT_EQ(s.scale_basis_used(), settings::ScaleBasis::Capitals);
  EXPECT_EQ(s.ttf_hinting_used(), settings::TtfHinting::Auto);
  ASSERT_EQ(s.kerning_used().size(), 1u);
  EXPECT_EQ(s.kerning_used()[0].left, U'A');
  EXPECT_EQ(s.kerning_used()[0].value, -40);
  EXPECT_EQ(s.mark_offsets_used().at("é").y, 13);
  EXPECT_NO_THROW(settings::require_buildable(s));
}

TEST(SettingsRecord, RefusedValuesFailWhereTheyAreUsed) {
  struct Case {
    json config;
    bool stops_build;
  } cases[] = {
      {json{{"ascender", 40000}}, true},
      {json{{"family_name", json::array()}}, true},
      {json{{"style_name", std::string(300, 'x')}}, true},
      {json{{"ttf_hinting", "AUTO"}}, false},
      {json{{"scale_basis", "widest"}}, false},
      {json{{"kerning", {{"A", 10}}}}, false},
      {json{{"mark_offsets", {{"é", {{"x", 1e9}}}}}}, false},
      {json::array(), true},
  };
  for (const auto& c : cases) {
    const auto s = settings::read_font_settings(c.config);
    EXPECT_FALSE(s.problems.empty()) << c.config.dump();
    if (c.stops_build)
      EXPECT_THROW(settings::require_buildable(s), settings::SettingsError) << c.config.dump();
    else
      EXPECT_NO_THROW(settings::require_buildable(s)) << c.config.dump();
  }
  EXPECT_EQ(settings::read_font_settings(json{{"ascender", 40000}}).ascender, 780);
  EXPECT_THROW(settings::read_font_settings(json{{"ttf_hinting", "AUTO"}}).ttf_hinting_used(),
               std::invalid_argument);
  EXPECT_THROW(settings::read_font_settings(json{{"scale_basis", "widest"}}).scale_basis_used(),
               std::invalid_argument);
  EXPECT_THROW(settings::read_font_settings(json{{"kerning", {{"A", 10}}}}).kerning_used(),
               std::invalid_argument);
}

// Per-glyph values are read one by one: a bad one costs only what reads it,
// with a message naming the field and the glyph.
TEST(SettingsRecord, AdjustmentsFailOneValueAtATime) {
  const auto s = settings::read_font_settings(json::parse(R"({
    "glyph_transforms": {"A": {"x_shift": "abc", "scale": 2}, "B": 5, "C": null},
    "glyph_vertical_offsets": {"A": 3, "C": "up"}
  })"));
  EXPECT_EQ(s.adjustments.scale("A"), 2.0);
  EXPECT_EQ(s.adjustments.y_shift("A"), 3.0);
  try {
    s.adjustments.x_shift("A");
    ADD_FAILURE() << "a bad x_shift was read";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "could not convert x_shift of 'A' to a number: \"abc\"");
  }
  EXPECT_THROW(s.adjustments.scale("B"), std::invalid_argument);
  EXPECT_EQ(s.adjustments.scale("C"), 1.0);  // a null record is none
  EXPECT_THROW(s.adjustments.y_shift("C"), std::invalid_argument);
  EXPECT_EQ(s.adjustments.of("Z").scale, 1.0);
  // One glyph read alone reads the same.
  EXPECT_EQ(settings::GlyphAdjustments(json{{"glyph_transforms", {{"A", {{"scale", 3}}}}}}, "A")
                .scale("A"),
            3.0);
}

// Every kind of setting names its problem by a code with the values the
// page words: the key, the entry's character as quoted in the text, the
// limits; the readers of the record throw the same code where they fail.
TEST(SettingsRecord, ProblemsOfEveryKindCarryTheirCodeAndValues) {
  struct Case {
    const char* key;
    json value;
    const char* code;
    json params;
  } cases[] = {
      {"scale_basis",
       "AUTO",
       "setting_not_choice",
       {{"key", "scale_basis"}, {"choices", R"("tallest", "capitals")"}, {"value", R"("AUTO")"}}},
      {"kerning", json::array(), "setting_not_map", {{"key", "kerning"}, {"value", "[]"}}},
      {"kerning", {{"AVX", 10}}, "setting_pair_not_two", {{"key", "kerning"}, {"pair", "'AVX'"}}},
      {"kerning",
       {{"AV", 99999}},
       "setting_kerning_out_of_range",
       {{"key", "kerning"}, {"pair", "'AV'"}, {"min", -10000}, {"max", 10000}}},
      {"glyph_transforms",
       {{"A", {{"x_shift", "far"}}}},
       "setting_field_not_number",
       {{"key", "glyph_transforms"}, {"field", "x_shift"}, {"char", "'A'"}, {"value", R"("far")"}}},
      {"glyph_transforms",
       {{"AB", json::object()}},
       "setting_key_not_character",
       {{"key", "glyph_transforms"}, {"char", "'AB'"}}},
      {"mark_offsets",
       {{"é", 3}},
       "setting_entry_not_map",
       {{"key", "mark_offsets"}, {"char", "'é'"}}},
      {"baseline_corrections",
       json{{{"row", -1}}},
       "setting_row_not_number",
       {{"key", "baseline_corrections"}, {"value", "-1"}}},
  };
  for (const auto& c : cases) {
    const auto p = settings::posted_value_check(settings::setting(c.key), c.value);
    ASSERT_TRUE(p) << c.key << " " << c.value.dump();
    EXPECT_EQ(p->code, c.code) << p->message;
    for (const auto& [name, value] : c.params.items())
      EXPECT_EQ(p->params.value(name, json()), value) << c.code << " " << name;
    // A stored value has the same problem, with the same code.
    const auto stored = settings::stored_setting_problems(json{{c.key, c.value}});
    ASSERT_EQ(stored.size(), 1u) << c.key;
    EXPECT_EQ(stored[0].code, c.code);
  }

  auto code_thrown = [](auto read) {
    try {
      read();
    } catch (const std::invalid_argument& e) {
      return util::failure_code(e).code;
    }
    return std::string("nothing thrown");
  };
  const auto s = settings::read_font_settings(json::parse(R"({
    "kerning": {"AV": "x"}, "ttf_hinting": "AUTO",
    "glyph_transforms": {"A": {"x_shift": "far"}, "B": 5}
  })"));
  EXPECT_EQ(code_thrown([&] { s.kerning_used(); }), "setting_kerning_not_number");
  EXPECT_EQ(code_thrown([&] { s.ttf_hinting_used(); }), "setting_not_choice");
  EXPECT_EQ(code_thrown([&] { s.adjustments.x_shift("A"); }), "adjustment_not_number");
  EXPECT_EQ(code_thrown([&] { s.adjustments.scale("B"); }), "adjustment_not_map");
  try {
    s.adjustments.x_shift("A");
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(util::failure_code(e).params,
              json({{"char", "'A'"}, {"field", "x_shift"}, {"value", R"("far")"}}));
  }
}

}  // namespace
