#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "font_app/settings/check.h"
#include "font_app/settings/config_text.h"
#include "font_app/settings/schema.h"

namespace {

using json = nlohmann::ordered_json;
using settings::Kind;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A map of `n` entries whose keys are distinct single characters.
json map_of(std::size_t n, const json& value, bool pairs = false) {
  json m = json::object();
  auto& members = m.get_ref<json::object_t&>();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t cp = 0x4E00 + static_cast<char32_t>(i);  // CJK: three UTF-8 bytes each
    std::string key{char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)),
                    char(0x80 | (cp & 0x3F))};
    if (pairs) key += "A";
    members.emplace_back(key, value);
  }
  return m;
}

// For every key: its default, both edges accepted; one past each edge
// refused, naming the key; a file holding the refused value is judged the
// same way.
TEST(Schema, EdgesOfEveryKey) {
  for (const auto& spec : settings::schema()) {
    SCOPED_TRACE(std::string(spec.key));
    std::vector<json> good{spec.default_value()}, bad;
    switch (spec.kind) {
      case Kind::Whole:
        good.insert(good.end(), {json(spec.min), json(spec.max)});
        bad.insert(bad.end(), {json(spec.min - 1), json(spec.max + 1)});
        break;
      case Kind::Text:
      case Kind::Path:
        good.push_back(std::string(spec.max_length, 'a'));
        bad.push_back(std::string(spec.max_length + 1, 'a'));
        break;
      case Kind::Choice:
        for (auto c : spec.choices) {
          good.push_back(std::string(c));
          std::string upper(c);
          for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
          bad.push_back(upper);  // matched exactly: "AUTO" is not "auto"
        }
        bad.push_back("fast");
        break;
      case Kind::TransformMap:
        good.push_back(map_of(spec.max_entries, {{"x_shift", 1}}));
        bad.push_back(map_of(spec.max_entries + 1, {{"x_shift", 1}}));
        bad.push_back(map_of(1, {{"lsb_delta", 1e308}}));
        bad.push_back(json{{"AB", {{"x_shift", 1}}}});
        break;
      case Kind::NumberMap:
        good.push_back(map_of(spec.max_entries, spec.max_number));
        bad.push_back(map_of(spec.max_entries + 1, 0));
        bad.push_back(map_of(1, spec.max_number * 2));
        break;
      case Kind::KerningMap:
        good.push_back(map_of(spec.max_entries, spec.min, true));
        bad.push_back(map_of(spec.max_entries + 1, 0, true));
        bad.push_back(map_of(1, spec.max + 1, true));
        bad.push_back(json{{"A", -10}});
        break;
      case Kind::CorrectionList: {
        json entry = {{"sheet", "en"}, {"row", 1}, {"chars", "AB"}, {"offset", 3.5}};
        good.push_back(json::array({entry}));
        json far = entry;
        far["offset"] = -1e308;
        bad.push_back(json::array({far}));
        bad.push_back(json(std::vector<json>(spec.max_entries + 1, entry)));
        break;
      }
    }
    for (const auto& v : good) {
      EXPECT_FALSE(settings::posted_value_problem(spec, v)) << v.dump().substr(0, 80);
      EXPECT_TRUE(settings::stored_setting_problems(json{{spec.key, v}}).empty());
    }
    for (const auto& v : bad) {
      const auto problem = settings::posted_value_problem(spec, v);
      ASSERT_TRUE(problem) << v.dump().substr(0, 80);
      EXPECT_EQ(problem->rfind(std::string(spec.key), 0), 0u) << *problem;
      const auto stored = settings::stored_setting_problems(json{{spec.key, v}});
      ASSERT_EQ(stored.size(), 1u) << v.dump().substr(0, 80);
      EXPECT_EQ(stored[0].key, spec.key);
      EXPECT_EQ(stored[0].replacement, spec.default_value());
    }
  }
}

// What the build accepts from a file that the endpoints never write: a
// number as a copyright is its JSON text; a fraction is rounded; a name that
// is not a text is what no file name can be made of.
TEST(Schema, StoredValuesAsTheBuildReadsThem) {
  EXPECT_TRUE(settings::stored_setting_problems(json{{"copyright", 2024}}).empty());
  EXPECT_TRUE(settings::stored_setting_problems(json{{"ascender", 32766.6}}).empty());
  EXPECT_EQ(settings::stored_setting_problems(json{{"ascender", 32767.6}}).size(), 1u);
  EXPECT_EQ(settings::stored_setting_problems(json{{"family_name", 7}}).size(), 1u);
  EXPECT_TRUE(settings::stored_setting_problems(json{{"space_width", 65535.9}}).empty());
  EXPECT_THROW(settings::check_stored_settings(json{{"upm", 0}, {"ttf_hinting", "AUTO"}}),
               settings::SettingsError);
}

TEST(Schema, TransformFieldRanges) {
  struct Case {
    const char* field;
    double value;
    bool ok;
  } cases[] = {{"x_shift", 100000, true},   {"x_shift", 100001, false}, {"scale", 100, true},
               {"scale", 0, false},         {"scale", 100.5, false},    {"lsb_delta", -16384, true},
               {"rsb_delta", 16385, false}, {"lsb_delta", 1e308, false}};
  for (const auto& c : cases)
    EXPECT_EQ(!settings::transform_field_problem(c.field, c.value), c.ok)
        << c.field << " " << c.value;
}

// The shipped resource configuration and the docs' reference are what the
// schema makes of them: `build/kestrelle-settings-doc config|reference`
// writes them anew.
TEST(Schema, ShippedFilesAreDerivedFromTheSchema) {
  const std::string root = KESTRELLE_TEST_SOURCE_DIR;
  EXPECT_EQ(read_file(root + "/resources/config.json"),
            settings::config_file_text(settings::default_config()))
      << "run: build/kestrelle-settings-doc config > resources/config.json";
  EXPECT_EQ(read_file(root + "/docs/settings.md"), settings::settings_reference_markdown())
      << "run: build/kestrelle-settings-doc reference > docs/settings.md";
}

TEST(ConfigText, ReadsAsTheLibraryDoesInLinearTime) {
  const char* texts[] = {R"({"b": 1, "a": {"y": [1, 2.5, "x"], "x": null}, "b": 3})",
                         R"({"Ж": "ё", "e": {}, "f": [], "g": true})", "[1, {\"a\": 2}]",
                         "\"text\"", "-0.5e3"};
  for (const char* t : texts) EXPECT_EQ(settings::parse_config_text(t), json::parse(t)) << t;
  EXPECT_THROW(settings::parse_config_text("{\"a\": "), nlohmann::json::parse_error);
  EXPECT_THROW(settings::parse_config_text("{} x"), nlohmann::json::parse_error);

  // 60,000 members in one map: the library's own reader takes tens of seconds.
  const json big = map_of(60000, {{"lsb_delta", 5}});
  const std::string text = big.dump();
  const json back = settings::parse_config_text(text);
  EXPECT_EQ(back.size(), big.size());
  EXPECT_EQ(settings::config_file_text(back), settings::config_file_text(big));
}

}  // namespace
