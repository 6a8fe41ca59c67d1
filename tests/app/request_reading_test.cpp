#include <gtest/gtest.h>

#include "font_app/app/http_support.h"
#include "font_app/app/settings_routes.h"
#include "font_app/settings/check.h"

namespace {

using json = nlohmann::ordered_json;

TEST(WholeNumber, ConversionTable) {
  struct Case {
    const char* value;  // JSON text
    std::optional<std::int64_t> want;
  } cases[] = {
      {"800", 800},
      {"812.9", 812},
      {"-1.5", -1},
      {"-2.9", -2},
      {"-0.5", 0},
      {"true", 1},
      {"false", 0},
      {R"("800")", 800},
      {R"("  -12 ")", -12},
      {R"("+7")", 7},
      {"\"\\t42\\n\"", 42},
      {R"("12.5")", std::nullopt},
      {R"("1e3")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("- 5")", std::nullopt},
      {R"("1_000")", std::nullopt},
      {R"("0x10")", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {R"({"a":1})", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"18446744073709551615", std::nullopt},  // beyond 64 bits
      {"1e300", std::nullopt},
      {R"("-9223372036854775808")", INT64_MIN},
      {R"("9223372036854775808")", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings::to_whole_number(json::parse(c.value)), c.want) << c.value;
}

TEST(JsonBody, EmptyValuesCountAsEmptyObject) {
  const char* empty[] = {"", "  \n", "null", "false", "0", "0.0", "\"\"", "[]", "{}"};
  for (const char* text : empty) EXPECT_EQ(app::parse_json_body(text), json::object()) << text;
  EXPECT_EQ(app::parse_json_body(R"({"b":1,"a":2})").dump(), R"({"b":1,"a":2})");
}

TEST(JsonBody, RefusedBodies) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"{", "Request body is not valid JSON"},
      {"{\"a\":1} x", "Request body is not valid JSON"},
      {"NaN", "Request body is not valid JSON"},
      {R"({"x": 1e400})", "Request body is not valid JSON"},
      {"[1]", "Request body must be a JSON object"},
      {"\"text\"", "Request body must be a JSON object"},
      {"true", "Request body must be a JSON object"},
      {"5", "Request body must be a JSON object"},
      {std::string(300, '[') + std::string(300, ']'), "Request body is nested too deeply"},
  };
  for (const auto& c : cases) {
    try {
      app::parse_json_body(c.text);
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
    } catch (const app::RequestError& e) {
      EXPECT_EQ(e.status, 400);
      EXPECT_STREQ(e.what(), c.error) << c.text.substr(0, 40);
    }
  }
}

}  // namespace
