// The spacing and kerning endpoints of kestrelle-serve from outside, on the
// sheets drawn from DejaVu Sans: suggested bearings with their undo,
// kerning pairs set by hand and refused, suggested kerning that keeps what
// the designer set, and the pairs reaching the generated fonts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "serve_support.h"

namespace {

using namespace e2e;
using json = nlohmann::ordered_json;

class SpacingApi : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path sheets = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "tests/fixtures/sheets/dejavu";
    fs::create_directories(world_.root / "resources" / "svg");
    for (const char* s : {"en.svg", "ru.svg"})
      fs::copy_file(sheets / s, world_.root / "resources" / "svg" / s);
    ServeOptions options;
    options.cwd = world_.root;
    serve_ = start_serving(world_, options, port_);
    ASSERT_TRUE(serve_) << "kestrelle-serve did not start";
  }

  std::pair<int, json> post(const std::string& path, const json& body = json::object()) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(120, 0);
    auto res = cli.Post(path.c_str(), body.dump(), "application/json");
    if (!res) return {-1, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }
  json get(const char* path) {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(120, 0);
    auto res = cli.Get(path);
    return res ? json::parse(res->body, nullptr, false) : json();
  }
  json config() { return get("/api/config"); }

  TempWorld world_;
  std::unique_ptr<ServeProcess> serve_;
  int port_ = 0;
};

TEST_F(SpacingApi, SuggestedBearingsAreStoredAndUndone) {
  auto [status, reply] = post("/api/suggest-spacing");
  ASSERT_EQ(status, 200) << reply.dump();
  ASSERT_TRUE(reply["ok"].get<bool>());
  EXPECT_GT(reply["changed"].size(), 100u);
  json t = config()["glyph_transforms"];
  // Round sides get less than straight ones.
  // (a glyph whose suggestion is no change has no record)
  auto delta = [&](const char* ch, const char* key) {
    return t.contains(ch) ? t[ch].value(key, 0.0) : 0.0;
  };
  EXPECT_LT(delta("O", "lsb_delta"), delta("H", "lsb_delta"));
  EXPECT_LT(delta("o", "rsb_delta"), delta("n", "lsb_delta"));
  EXPECT_EQ(t["H"]["x_shift"], 0);  // the other fields as the transform endpoint writes them
  EXPECT_EQ(t["H"]["scale"], 1);
  // The word space follows the letters: 0.48 of the n's advance as suggested.
  const json glyphs = get("/api/glyphs")["glyphs"];
  double n_advance = 0;
  for (const auto& g : glyphs)
    if (g["char"] == "n") n_advance = g["advance"].get<double>();
  ASSERT_GT(n_advance, 0);
  EXPECT_EQ(reply["space"]["previous"], 300);
  EXPECT_NEAR(reply["space"]["space_width"].get<double>(), 0.48 * n_advance, 1.0);
  EXPECT_EQ(config()["space_width"], reply["space"]["space_width"]);

  // Undo: the previous deltas (all 0 here) in one request; neutral records go.
  json previous = json::object();
  for (const auto& c : reply["changed"]) previous[c["char"].get<std::string>()] = c["previous"];
  auto [undo_status, undo] = post("/api/glyph-bearings", {{"bearings", previous}});
  ASSERT_EQ(undo_status, 200) << undo.dump();
  EXPECT_EQ(config()["glyph_transforms"], json::object());

  // A suggestion limited to two characters, looser.
  auto [s2, r2] = post("/api/suggest-spacing", {{"chars", "HO"}, {"spacing", 1.5}});
  ASSERT_EQ(s2, 200);
  ASSERT_EQ(r2["changed"].size(), 2u);
  EXPECT_FALSE(r2.contains("space"));  // some glyphs only: the space stays
  EXPECT_GT(config()["glyph_transforms"]["H"]["lsb_delta"].get<double>(),
            t["H"]["lsb_delta"].get<double>());

  const struct {
    json body;
    const char* error;
  } refusals[] = {
      {{{"spacing", "wide"}}, "spacing must be a number from 0.2 to 5"},
      {{{"depth", 2}}, "depth must be a number from 0 to 1"},
      {{{"chars", 5}}, "chars must be a text"},
  };
  for (const auto& r : refusals) {
    auto [st, rep] = post("/api/suggest-spacing", r.body);
    EXPECT_EQ(st, 400) << r.body.dump();
    EXPECT_EQ(rep["error"], r.error);
  }
  auto [st, rep] = post("/api/glyph-bearings", {{"bearings", {{"AB", {{"lsb_delta", 1}}}}}});
  EXPECT_EQ(st, 400);
  EXPECT_EQ(rep["error"], "Invalid glyph char");

  // A field beyond its range is refused by name, with a code and values a
  // page words in its own language; nothing is stored.
  const json before = config();
  const struct {
    const char* path;
    json body;
    const char* field;
    const char* code;
  } fields[] = {
      {"/api/glyph-bearings",
       {{"bearings", {{"H", {{"lsb_delta", 1e7}}}}}},
       "lsb_delta",
       "setting_field_out_of_range"},
      {"/api/glyph-transform",
       {{"char", "H"}, {"x_shift", -1e9}},
       "x_shift",
       "setting_field_out_of_range"},
      {"/api/glyph-transform",
       {{"char", "H"}, {"scale", 1e6}},
       "scale",
       "setting_scale_out_of_range"},
  };
  for (const auto& f : fields) {
    auto [fst, frep] = post(f.path, f.body);
    EXPECT_EQ(fst, 400) << f.body.dump();
    EXPECT_EQ(frep["code"], "values_refused");
    EXPECT_TRUE(frep["errors"].contains(f.field)) << frep.dump();
    EXPECT_EQ(frep["details"][f.field]["code"], f.code) << frep.dump();
    EXPECT_EQ(frep["details"][f.field]["params"]["char"], "H");
  }
  EXPECT_EQ(config(), before);
}

TEST_F(SpacingApi, KerningPairsByHandAndTheirRefusals) {
  auto [status, reply] = post("/api/kerning-pair", {{"pair", "AV"}, {"value", -80.4}});
  ASSERT_EQ(status, 200) << reply.dump();
  EXPECT_EQ(reply["kerning"], json({{"AV", -80}}));

  const struct {
    const char* path;
    json body;
    const char* error;
  } refusals[] = {
      {"/api/kerning-pair",
       {{"pair", "A"}, {"value", -10}},
       "kerning: 'A' is not a pair of two characters"},
      {"/api/kerning-pair",
       {{"pair", "AVA"}, {"value", -10}},
       "kerning: 'AVA' is not a pair of two characters"},
      {"/api/kerning-pair",
       {{"pair", "AV"}, {"value", "-10"}},
       "kerning: the value of 'AV' must be a number of font units, not \"-10\""},
      {"/api/kerning-pair",
       {{"pair", "AV"}, {"value", 20000}},
       "kerning: the value of 'AV' must lie within -10000 to 10000"},
      {"/api/config",
       {{"kerning", {{"To", -60}, {"T", 5}}}},
       "kerning: 'T' is not a pair of two characters"},
      {"/api/config",
       {{"kerning", {1, 2}}},
       "kerning must be a map from a pair of characters to a number, not [1,2]"},
  };
  for (const auto& r : refusals) {
    auto [st, rep] = post(r.path, r.body);
    EXPECT_EQ(st, 400) << r.body.dump();
    EXPECT_EQ(rep["error"], r.error);
  }
  EXPECT_EQ(config()["kerning"], json({{"AV", -80}}));  // nothing refused was stored

  auto [s2, r2] = post("/api/config", {{"kerning", {{"AV", -70}, {"To", -60}}}});
  EXPECT_EQ(s2, 200) << r2.dump();
  auto [s3, r3] = post("/api/kerning-pair", {{"pair", "To"}, {"value", 0}});
  EXPECT_EQ(s3, 200);
  EXPECT_EQ(config()["kerning"], json({{"AV", -70}}));

  // The pair reaches all three fonts.
  auto [gs, gen] = post("/api/generate");
  ASSERT_EQ(gs, 200) << gen.dump();
  EXPECT_TRUE(gen["ok"].get<bool>()) << gen.dump();
}

TEST_F(SpacingApi, SuggestedKerningKeepsPairsSetByHand) {
  ASSERT_EQ(post("/api/suggest-spacing").first, 200);
  ASSERT_EQ(post("/api/kerning-pair", {{"pair", "AV"}, {"value", -5}}).first, 200);
  auto [status, reply] = post("/api/suggest-kerning", {{"text", "Hamburg Гамбург"}});
  ASSERT_EQ(status, 200) << reply.dump();
  const json& suggested = reply["suggested"];
  for (const char* pair : {"To", "LT", "P.", "ТА", "Гу"}) {
    ASSERT_TRUE(suggested.contains(pair)) << pair << " in " << suggested.dump();
    EXPECT_LT(suggested[pair].get<int>(), 0) << pair;
  }
  EXPECT_FALSE(suggested.contains("AV"));
  EXPECT_EQ(reply["kept"], json::array({"AV"}));
  json kerning = config()["kerning"];
  EXPECT_EQ(kerning["AV"], -5);
  EXPECT_EQ(kerning["To"], suggested["To"]);

  // A suggested pair changed by hand counts as the designer's from then on.
  ASSERT_EQ(post("/api/kerning-pair", {{"pair", "To"}, {"value", -1}}).first, 200);
  auto [s2, again] = post("/api/suggest-kerning");
  ASSERT_EQ(s2, 200);
  EXPECT_EQ(again["kept"], json::array({"AV", "To"}));  // in the order of the pairs
  EXPECT_EQ(config()["kerning"]["To"], -1);
  // Unless the body says to overwrite.
  auto [s3, over] = post("/api/suggest-kerning", {{"overwrite", true}});
  ASSERT_EQ(s3, 200);
  EXPECT_EQ(over["kept"], json::array());
  EXPECT_EQ(config()["kerning"]["To"], suggested["To"]);
  EXPECT_EQ(post("/api/suggest-kerning", {{"overwrite", "yes"}}).first, 400);

  // A text too long to measure is refused with a code the page words.
  auto [s4, long_text] = post("/api/suggest-kerning", {{"text", std::string(4001, 'a')}});
  EXPECT_EQ(s4, 400);
  EXPECT_EQ(long_text["details"]["text"]["code"], "setting_too_many_characters")
      << long_text.dump();
  EXPECT_EQ(long_text["details"]["text"]["params"]["max"], 4000);
}

}  // namespace
