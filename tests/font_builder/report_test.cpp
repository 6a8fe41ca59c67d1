// The font report's checks on fixture fonts made with the OpenType layer:
// one clean font, and one planted fault per row of the table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "font_app/inspect/font_facts.h"
#include "font_app/inspect/font_outlines.h"
#include "font_app/inspect/report.h"
#include "opentype/encoders.h"
#include "opentype/font_builder.h"
#include "opentype/sfnt.h"

namespace {

using font_builder::ReportCheck;

struct Rect {
  int x0, y0, x1, y1;
};

// The fixture: H, O (with a counter), I, l and x, .notdef, space and the
// no-break space, in TrueType or CFF outlines. Each field plants one fault.
struct Fixture {
  bool cff = false;
  bool nbsp = true;
  int nbsp_advance = 250;
  int l_top = 760;
  int win_ascent = 780;
  // Written into the OS/2 table after the build (the writing layer raises
  // usWinAscent to the font's bounds by itself); -1 keeps it.
  int forced_win_ascent = -1;
  bool reversed_counter = false;
  bool i_like_l = false;
  bool empty_x = false;
  bool empty_notdef = false;
  bool overlapping_h = false;
  std::string family = "Clean Sans";
  int cap_height = 700;
};

// Outer contours clockwise in TrueType, counter-clockwise in CFF; holes the
// other way. `outer` false gives a hole.
void draw_rect(opentype::OutlineSink& pen, Rect r, bool clockwise) {
  pen.moveTo({r.x0, r.y0});
  if (clockwise) {
    pen.lineTo({r.x0, r.y1});
    pen.lineTo({r.x1, r.y1});
    pen.lineTo({r.x1, r.y0});
  } else {
    pen.lineTo({r.x1, r.y0});
    pen.lineTo({r.x1, r.y1});
    pen.lineTo({r.x0, r.y1});
  }
  pen.closePath();
}

struct GlyphSpec {
  std::string name;
  uint32_t cp;  // 0: none
  int advance;
  std::vector<std::pair<Rect, bool>> rects;  // (rect, is a hole)
};

std::vector<uint8_t> make_font(const Fixture& fx) {
  std::vector<GlyphSpec> glyphs = {
      {".notdef", 0, 500, {}},
      {"space", 0x20, 250, {}},
      {"nbspace", 0xA0, fx.nbsp_advance, {}},
      {"H", 'H', 600, {{{50, 0, 550, 700}, false}}},
      {"O", 'O', 600, {{{50, 0, 550, 700}, false}, {{150, 100, 450, 600}, true}}},
      {"I", 'I', 300, {{{100, 0, 200, 700}, false}}},
      {"l", 'l', 300, {{{100, 0, 200, fx.l_top}, false}}},
      {"x", 'x', 500, {{{50, 0, 450, 500}, false}}},
  };
  if (!fx.empty_notdef) glyphs[0].rects = {{{50, 0, 450, 700}, false}, {{100, 50, 400, 650}, true}};
  if (!fx.nbsp) glyphs.erase(glyphs.begin() + 2);
  for (auto& g : glyphs) {
    if (g.name == "O" && fx.reversed_counter) g.rects[1].second = false;
    if (g.name == "I" && fx.i_like_l) g.rects = {{{100, 0, 200, fx.l_top}, false}};
    if (g.name == "x" && fx.empty_x) g.rects.clear();
    if (g.name == "H" && fx.overlapping_h)
      g.rects = {{{50, 0, 350, 700}, false}, {{250, 300, 550, 400}, false}};
  }

  opentype::FontBuilder fb(fx.cff ? opentype::Flavor::CFF : opentype::Flavor::TrueType, 1000);
  std::vector<std::string> order;
  opentype::CharacterMap cmap;
  for (const auto& g : glyphs) {
    order.push_back(g.name);
    if (g.cp) cmap[g.cp] = g.name;
  }
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(cmap);
  std::map<std::string, opentype::HorizontalMetric> metrics;
  if (fx.cff) {
    std::map<std::string, opentype::Charstring> programs;
    for (const auto& g : glyphs) {
      opentype::CharstringEncoder pen(g.advance);
      for (const auto& [r, hole] : g.rects) draw_rect(pen, r, hole);
      programs[g.name] = pen.charstring();
      metrics[g.name] = {g.advance, g.rects.empty() ? 0 : g.rects[0].first.x0};
    }
    fb.setupCFF({"CleanSans-Regular", "Clean Sans Regular", "Clean Sans", "Regular", ""},
                std::move(programs), {0, 0});
  } else {
    std::map<std::string, opentype::TrueTypeGlyph> outlines;
    for (const auto& g : glyphs) {
      opentype::TrueTypeGlyphEncoder pen;
      for (const auto& [r, hole] : g.rects) draw_rect(pen, r, !hole);
      outlines[g.name] = pen.glyph();
      metrics[g.name] = {g.advance, outlines[g.name].empty() ? 0 : outlines[g.name].bounds().xMin};
    }
    fb.setupGlyf(std::move(outlines));
  }
  fb.setupHorizontalMetrics(std::move(metrics));
  fb.setupHorizontalHeader(780, -220);
  fb.setupNameTable(
      {{1, fx.family}, {2, "Regular"}, {4, fx.family + " Regular"}, {6, "CleanSans-Regular"}});
  fb.setupOS2({780, -220, 0, fx.win_ascent, 220, 500, fx.cap_height, 0});
  fb.setupPost();
  fb.setupHead(1000);
  std::vector<uint8_t> font = fb.build();
  if (fx.forced_win_ascent >= 0) {
    for (const auto& t : opentype::read_sfnt(font).tables) {
      if (t.tag != "OS/2") continue;
      std::vector<uint8_t> os2 = t.data;
      os2[74] = static_cast<uint8_t>(fx.forced_win_ascent >> 8);  // usWinAscent
      os2[75] = static_cast<uint8_t>(fx.forced_win_ascent & 0xFF);
      font = opentype::with_sfnt_table(font, "OS/2", std::move(os2));
    }
  }
  return font;
}

std::vector<ReportCheck> checks_of(const Fixture& fx) {
  return font_builder::font_checks(font_builder::read_font_facts_with_outlines(make_font(fx)));
}

const ReportCheck* find(const std::vector<ReportCheck>& checks, const std::string& id) {
  for (const auto& c : checks)
    if (c.id == id) return &c;
  return nullptr;
}

TEST(FontReport, CleanFontsPassEveryCheck) {
  for (bool cff : {false, true}) {
    SCOPED_TRACE(cff ? "CFF" : "TrueType");
    Fixture fx;
    fx.cff = cff;
    const auto checks = checks_of(fx);
    std::vector<std::string> ids;
    for (const auto& c : checks) {
      ids.push_back(c.id);
      EXPECT_EQ(c.status, "pass") << c.id << ": " << c.message;
      EXPECT_TRUE(c.glyphs.empty()) << c.id;
      EXPECT_FALSE(c.message.empty());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"notdef", "space", "win_metrics", "vertical_extent",
                                             "empty_letters", "duplicates", "direction", "overlap",
                                             "names", "heights"}));
  }
}

TEST(FontReport, PlantedFaultsAreFound) {
  struct Case {
    const char* fault;
    std::function<void(Fixture&)> plant;
    const char* check;
    const char* status;
    std::vector<std::string> glyphs;
  } cases[] = {
      {"no no-break space", [](Fixture& f) { f.nbsp = false; }, "space", "warn", {"\u00A0"}},
      {"no-break space wider than the space",
       [](Fixture& f) { f.nbsp_advance = 300; },
       "space",
       "fail",
       {" ", "\u00A0"}},
      {"a glyph above the ascender",
       [](Fixture& f) { f.l_top = 900, f.win_ascent = 900; },
       "vertical_extent",
       "warn",
       {"l"}},
      {"usWinAscent below a glyph",
       [](Fixture& f) { f.l_top = 900, f.forced_win_ascent = 780; },
       "win_metrics",
       "fail",
       {"l"}},
      {"a duplicate outline",
       [](Fixture& f) { f.i_like_l = true; },
       "duplicates",
       "warn",
       {"I", "l"}},
      {"a reversed contour",
       [](Fixture& f) { f.reversed_counter = true; },
       "direction",
       "warn",
       {"O"}},
      {"a reversed contour in CFF",
       [](Fixture& f) { f.cff = true, f.reversed_counter = true; },
       "direction",
       "warn",
       {"O"}},
      {"overlapping contours",
       [](Fixture& f) { f.overlapping_h = true; },
       "overlap",
       "warn",
       {"H"}},
      {"a letter without outline",
       [](Fixture& f) { f.empty_x = true; },
       "empty_letters",
       "fail",
       {"x"}},
      {"an empty .notdef",
       [](Fixture& f) { f.empty_notdef = true; },
       "notdef",
       "fail",
       {".notdef"}},
      {"a stray blank in the family",
       [](Fixture& f) { f.family = "Clean  Sans"; },
       "names",
       "fail",
       {}},
      {"a trailing blank in the family",
       [](Fixture& f) { f.family = "Clean Sans "; },
       "names",
       "fail",
       {}},
      {"a cap height that is not the capitals'",
       [](Fixture& f) { f.cap_height = 650; },
       "heights",
       "warn",
       {"H"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fixture fx;
    c.plant(fx);
    const auto checks = checks_of(fx);
    const ReportCheck* found = find(checks, c.check);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->status, c.status) << found->message;
    EXPECT_EQ(found->glyphs, c.glyphs) << found->message;
    // Every message carries its code, for a page in another language.
    for (const auto& any : checks) EXPECT_THAT(any.code, testing::StartsWith("report_")) << any.id;
    // The other checks are not disturbed by a fault that is not theirs.
    for (const auto& other : checks) {
      if (other.id != c.check && other.id != "win_metrics" && other.id != "vertical_extent") {
        EXPECT_EQ(other.status, "pass") << other.id << ": " << other.message;
      }
    }
  }
}

TEST(FontReport, CodesNameTheValuesOfTheirMessage) {
  Fixture fx;
  fx.cap_height = 650;
  const auto checks = checks_of(fx);
  const ReportCheck* heights = find(checks, "heights");
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(heights->code, "report_cap_height_off");
  EXPECT_EQ(heights->params["cap_stated"], 650);
  EXPECT_THAT(heights->message,
              testing::HasSubstr("the capitals measure " +
                                 std::to_string(heights->params["cap_measured"].get<int>())));
}

TEST(FontReport, SanitizerVerdictsAndTheReply) {
  const std::string dir = testing::TempDir() + "kestrelle-report-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string ttf = dir + "/Clean.ttf";
  const auto bytes = make_font(Fixture{});
  opentype::write_file_atomically(ttf, bytes);

  struct Case {
    font_builder::SanitizerVerdict verdict;
    const char* status;
    const char* says;
  } cases[] = {
      {{false, false, ""}, "warn", "Clean.ttf was not checked by the OpenType Sanitizer"},
      {{true, true, ""}, "pass", "Clean.ttf passes the OpenType Sanitizer."},
      {{true, false, "ERROR: cmap: bad"}, "fail", ": ERROR: cmap: bad"},
  };
  for (const Case& c : cases) {
    const auto report =
        font_builder::make_font_report({{"ttf", ttf}}, [&](const std::string& path) {
          EXPECT_EQ(path, ttf);
          return c.verdict;
        });
    ASSERT_FALSE(report.checks.empty());
    EXPECT_EQ(report.checks[0].id, "ots");
    EXPECT_EQ(report.checks[0].status, c.status);
    EXPECT_NE(report.checks[0].message.find(c.says), std::string::npos) << report.checks[0].message;
    EXPECT_EQ(report.checked, "Clean.ttf");
    const auto j = font_builder::font_report_json(report);
    EXPECT_EQ(j["checks"][0]["status"], c.status);
    EXPECT_TRUE(j["languages"]["full"].is_array());
    EXPECT_TRUE(j["languages"]["near"].is_array());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
