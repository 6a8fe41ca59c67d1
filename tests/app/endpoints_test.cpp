// The parts of the editor endpoints that the HTTP tests (tests/e2e) cannot
// reach: glyph geometry a sheet never yields, the JSON writer of the glyph
// list against the JSON library, the glyph cache under concurrent requests,
// the child process runner, and the attachment header.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "font_app/app/child_process.h"
#include "font_app/app/config_store.h"
#include "font_app/app/error_kind.h"
#include "font_app/app/generate_routes.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/glyph_routes.h"
#include "test_env.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

svg_parser::GlyphInfo make_glyph(std::string ch, char32_t cp, svg_parser::BBox bbox,
                                 double baseline) {
  svg_parser::GlyphInfo g;
  g.char_ = std::move(ch);
  g.unicode_val = cp;
  g.bbox = bbox;
  g.row_baseline = baseline;
  g.segments = {{'M', {{bbox[0], bbox[1]}}},
                {'L', {{bbox[2], bbox[3]}}},
                {'Q', {{0, 0}}},  // a kind the path text leaves out
                {'Z', {}}};
  return g;
}

TEST(GlyphEntry, BoundsWithoutAreaGetTheFixedThumbnailFrame) {
  struct Case {
    svg_parser::BBox bbox;
  } cases[] = {{{10, 20, 10, 50}}, {{10, 20, 40, 20}}, {{10, 20, 5, 10}}};
  for (const Case& c : cases) {
    const app::ThumbnailFrame f = app::thumbnail_frame(c.bbox);
    EXPECT_EQ(f.factor, 1.0);
    EXPECT_EQ(f.ox, 5.0);
    EXPECT_EQ(f.oy, 5.0);
  }
  // Width 0: every point lands at ((x - xmin) + xs) + 5, ((y - ymin) - ys) + 5.
  const auto g = make_glyph("I", 'I', {10, 20, 10, 50}, 50);
  const json e = app::glyph_to_dict(g, 2.0, 40, 40, 0, 1.0, 2.0);
  EXPECT_EQ(e["preview_d"], "M6.00,3.00 L6.00,33.00 Z");
  EXPECT_EQ(e["font_width"], 0);
  EXPECT_EQ(e["advance"], 80.0);
}

TEST(GlyphEntry, DefaultsAndReplyRounding) {
  const auto g = make_glyph("x", 'x', {0, 0, 10, 10}, 10);
  // The last six parameters default to 0, 0, 1, 0, 0 and an ascender of 780.
  const json plain = app::glyph_to_dict(g, 1.0, 0, 0, 0);
  EXPECT_EQ(plain["font_preview_d"], "M0.00,770.00 L10.00,780.00 Z");
  EXPECT_EQ(plain["scale_mul"], 1.0);

  const json e = app::glyph_to_dict(g, 1.0, 0, 0, 0, 0, 0, 1.23456, 0.005, -0.015, 780);
  EXPECT_EQ(e["scale_mul"], 1.2346);
  EXPECT_EQ(e["lsb_delta"], 0.01);   // 0.005 lies just above the tie in binary
  EXPECT_EQ(e["rsb_delta"], -0.01);  // -0.015 lies just short of it
  EXPECT_EQ(e["font_width"], 12);    // 12.3456
  EXPECT_DOUBLE_EQ(e["advance"].get<double>(), 12 + 0.005 - 0.015);
}

TEST(GlyphEntry, WrittenTextEqualsTheJsonLibrarysText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* ch;
    char32_t cp;
    double shift, scale;
  } cases[] = {{"\"", '"', 0.5, 1.0},
               {"\\", '\\', -0.004, 2.5},
               {"\x07", 7, 1e20, 1e-7},
               {"я", 0x44F, -0.0, 3.0},
               {"😀", 0x1F600, nan, 1.0}};
  for (const auto& c : cases) {
    auto g = make_glyph(c.ch, c.cp, {1.25, -3, 70.125, 90}, 88.8);
    // Warnings are texts of the sheet: quotes, backslashes, controls.
    if (c.cp != '"')
      g.warnings = {std::string("<path id=\"") + c.ch + "\">: clip-path is not applied", "\t\\"};
    const app::GlyphEntry entry =
        app::glyph_entry(g, 7.123, 40, 40, -3, c.shift, 1.5, c.scale, 2.5, -1.25, 800);
    std::string text;
    app::append_json(text, entry);
    EXPECT_EQ(text, app::to_json(entry).dump()) << c.ch;
  }
}

// Concurrent requests for unchanged sheets parse them once and share the result.
// The composed letters of the list: a drawn letter is never listed, each
// carries its recipe, and its stored mark offset (none from a map the
// compiler refuses).
TEST(ComposedList, RecipesDrawnLettersAndStoredOffsets) {
  const std::vector<char32_t> drawn = {U'E', U'e', U'\u00B4', U'\u00C9'};  // É drawn
  const json offsets = {{"mark_offsets", {{"\u00E9", {{"x", 5}, {"y", -7.4}}}}}};
  const json list = json::parse(app::composed_list(drawn, settings::read_font_settings(offsets)));
  ASSERT_TRUE(list.is_array());
  const json* e_acute = nullptr;
  for (const json& c : list) {
    EXPECT_NE(c["char"], "\u00C9") << "a drawn letter is listed as composed";
    EXPECT_EQ(c["mark_offset"].dump(),
              c["char"] == "\u00E9" ? R"({"x":5,"y":-7})" : R"({"x":0,"y":0})");
    if (c["char"] == "\u00E9") e_acute = &c;
  }
  ASSERT_NE(e_acute, nullptr);
  EXPECT_EQ(e_acute->dump(),
            "{\"char\":\"\u00E9\",\"unicode\":\"U+00E9\",\"recipe\":\"e + \u00B4\","
            "\"mark_offset\":{\"x\":5,\"y\":-7}}");

  const json refused = {{"mark_offsets", {{"\u00E9", {{"x", 1e9}}}}}};
  const json again = json::parse(app::composed_list(drawn, settings::read_font_settings(refused)));
  ASSERT_FALSE(again.empty());
  for (const json& c : again) EXPECT_EQ(c["mark_offset"].dump(), R"({"x":0,"y":0})");

  // No mark drawn: nothing is composed.
  EXPECT_EQ(app::composed_list({U'E', U'e'}, settings::read_font_settings(offsets)), "[]");
}

TEST(GlyphCache, ConcurrentRequestsParseOnce) {
  const fs::path dir = app_test::temp_root() / "cache-sheets";
  fs::create_directories(dir);
  app_test::write_file(
      dir / "en.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="A" d="M0 0 h10 v10 h-10 z"/></svg>)");
  const json config = {{"svg_en", (dir / "en.svg").string()},
                       {"svg_ru", (dir / "ru.svg").string()}};
  app::GlyphCache cache;
  std::vector<app::SharedGlyphs> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = cache.glyphs(config); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache.load_count(), 1u);
  for (const auto& g : got) {
    EXPECT_EQ(g, got[0]);
    EXPECT_EQ(g->size(), 1u);
  }
  // A holder keeps its collection after the slot is emptied and refilled.
  cache.clear();
  const auto again = cache.glyphs(config);
  EXPECT_NE(again, got[0]);
  EXPECT_EQ(got[0]->size(), 1u);
}

TEST(GlyphCache, ResolveSheetPath) {
  const std::string res = app_test::temp_root().string() + "/resources";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"./svg/en.svg", res + "/svg/en.svg"},
      {"svg//a/../en.svg", res + "/svg/en.svg"},
      {"~/en.svg", res + "/~/en.svg"},
      {"/abs/../x//en.svg", "/abs/../x//en.svg"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::resolve_svg_path(c.in), c.out) << c.in;
}

TEST(ChildProcess, CapturesBothOutputsAndTheStatus) {
  const app::ChildResult r = app::run_child(
      {"/bin/sh", "-c", "printf 'out\\n'; printf 'err' >&2; exit 3"}, std::chrono::seconds(60));
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(app::run_child({"/bin/sh", "-c", "kill -9 $$"}, std::chrono::seconds(60)).exit_status,
            128 + 9);
}

TEST(ChildProcess, InterruptionKillsTheChild) {
  std::atomic<int> asked{0};
  try {
    app::run_child({"/bin/sleep", "300"}, std::chrono::seconds(600), [&] { return ++asked > 2; });
    FAIL() << "no failure";
  } catch (const app::KindedError& e) {
    EXPECT_EQ(e.kind(), "Interrupted");
  }
  try {
    app::run_child({app_test::temp_root().string() + "/no-such-program"}, std::chrono::seconds(1));
    FAIL() << "no failure";
  } catch (const app::KindedError& e) {
    EXPECT_EQ(e.kind(), "ChildStartError");
  }
}

TEST(Download, AttachmentHeader) {
  struct Case {
    const char* name;
    const char* header;
  } cases[] = {
      {"Vantor-Regular.ttf", "attachment; filename=\"Vantor-Regular.ttf\""},
      {"A\"B\\C.otf", "attachment; filename=\"A_B_C.otf\"; filename*=UTF-8''A%22B%5CC.otf"},
      {"Жир.woff2",
       "attachment; filename=\"___.woff2\"; filename*=UTF-8''%D0%96%D0%B8%D1%80.woff2"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::attachment_disposition(c.name), c.header);
}

}  // namespace
