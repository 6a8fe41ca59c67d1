// Every endpoint that writes settings refuses what no font can hold with 400,
// {"ok": false, "error", "errors": {key: message}}, and stores nothing of it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>

#include "font_app/app/config_store.h"
#include "running_server.h"
#include "test_env.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace app_test;

namespace {

TEST(WritePaths, ValuesNoFontCanHoldAreRefusedAndNotStored) {
  clear_user_settings();
  write_resource_config(shipped_resource_config());
  const fs::path dir = temp_root() / "write-paths";
  fs::create_directories(dir);
  const fs::path source = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "resources" / "svg";
  write_file(dir / "en.svg", read_file(source / "en.svg"));
  write_file(dir / "ru.svg", read_file(source / "ru.svg"));

  RunningServer running;
  ASSERT_GT(running.port, 0);
  httplib::Client cli("127.0.0.1", running.port);
  cli.set_read_timeout(60, 0);
  auto post = [&](const char* path, const json& body) {
    auto res = cli.Post(path, body.dump(), "application/json");
    return res ? std::make_pair(res->status, json::parse(res->body, nullptr, false))
               : std::make_pair(0, json());
  };
  ASSERT_EQ(post("/api/svg-folder", {{"folder", dir.string()}}).first, 200);
  const std::string before = read_file(app::USER_CONFIG_PATH());

  json bearings = json::object();
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 5000; ++cp)
    bearings[std::string{char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)),
                         char(0x80 | (cp & 0x3F))}] = {{"lsb_delta", 1}};
  struct Case {
    const char* path;
    json body;
    const char* key;  // the key the reply names
  } cases[] = {
      {"/api/config", {{"ttf_hinting", "AUTO"}}, "ttf_hinting"},
      {"/api/config", {{"ttf_hinting", "fast"}}, "ttf_hinting"},
      {"/api/config", {{"scale_basis", "Capitals"}}, "scale_basis"},
      {"/api/config", {{"family_name", std::string(100000, 'x')}}, "family_name"},
      {"/api/config", {{"copyright", std::string(5000, 'c')}}, "copyright"},
      {"/api/config", {{"upm", 15}}, "upm"},
      {"/api/config", {{"space_width", 65536}}, "space_width"},
      {"/api/baseline-correction", {{"sheet", "en"}, {"row", 1}, {"baseline", 1e308}}, "baseline"},
      {"/api/baseline-correction", {{"sheet", "en"}, {"row", 1}, {"baseline", -1e308}}, "baseline"},
      {"/api/baseline-correction",
       {{"sheet", "en"}, {"row", 9223372036854775808ull}, {"baseline", 5}},
       "row"},
      {"/api/baseline-correction", {{"sheet", "en"}, {"row", 99}, {"baseline", 5}}, "row"},
      {"/api/glyph-bearings", {{"bearings", {{"A", {{"lsb_delta", 1e308}}}}}}, "lsb_delta"},
      {"/api/glyph-bearings", {{"bearings", bearings}}, "bearings"},
      {"/api/glyph-transform", {{"char", "A"}, {"rsb_delta", 40000}}, "rsb_delta"},
      {"/api/glyph-transform", {{"char", "A"}, {"scale", 1e6}}, "scale"},
      {"/api/kerning-pair", {{"pair", "AV"}, {"value", 20000}}, nullptr},
      {"/api/suggest-kerning", {{"text", std::string(5000, 'a')}}, "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body.dump().substr(0, 100));
    const auto [status, reply] = post(c.path, c.body);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(reply.value("ok", true), false);
    EXPECT_TRUE(reply.contains("error"));
    if (c.key) {
      ASSERT_TRUE(reply.contains("errors")) << reply.dump().substr(0, 300);
      EXPECT_TRUE(reply["errors"].contains(c.key)) << reply.dump().substr(0, 300);
    }
    EXPECT_EQ(read_file(app::USER_CONFIG_PATH()), before);
  }
  // The row beyond 64 bits is named as given, not wrapped round.
  const auto [status, reply] =
      post("/api/baseline-correction",
           {{"sheet", "en"}, {"row", 9223372036854775808ull}, {"baseline", 5}});
  EXPECT_NE(reply.value("error", "").find("9223372036854775808"), std::string::npos);
  EXPECT_EQ(reply.value("error", "").find('-'), std::string::npos);

  // Edges are stored; the glyph list still answers.
  EXPECT_EQ(
      post("/api/config", {{"ttf_hinting", "auto"}, {"upm", 16}, {"space_width", 65535}}).first,
      200);
  EXPECT_EQ(post("/api/glyph-transform", {{"char", "A"}, {"rsb_delta", 16384}}).first, 200);
  auto glyphs = cli.Get("/api/glyphs");
  ASSERT_TRUE(glyphs);
  EXPECT_EQ(glyphs->status, 200);

  // The schema the page reads its defaults, ranges and hints from.
  auto schema = cli.Get("/api/settings/schema");
  ASSERT_TRUE(schema && schema->status == 200);
  const json table = json::parse(schema->body);
  ASSERT_TRUE(table["settings"].is_array());
  EXPECT_EQ(table["settings"][0]["key"], "font_name");
}

// A file edited by hand with an offset no sheet can have does not stop the
// glyph list; the baseline is left where it was found.
TEST(WritePaths, HandEditedFarBaselineDoesNotBreakTheGlyphList) {
  clear_user_settings();
  write_resource_config(shipped_resource_config());
  RunningServer running;
  httplib::Client cli("127.0.0.1", running.port);
  ASSERT_TRUE(cli.Get("/api/config"));
  json cfg = app::load_config();
  cfg["baseline_corrections"] =
      json::array({{{"sheet", "en"}, {"row", 0}, {"chars", "A"}, {"offset", -1e308}}});
  app::save_config(cfg);
  auto res = cli.Get("/api/glyphs");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
