/*
 * Checks the step from drawn glyphs and JSON settings to font units, with hand-worked numbers for
 * each rule. A scale comes from the tallest glyph, points and advances are computed with it, and
 * the drawing functions send those points to a RecordingSink whose text is compared with the
 * expected calls. Settings are read first into a record and from there into FontMetrics, while
 * per-glyph adjustments go through a TransformReader and meet the metrics in glyph_frame. The
 * tests share no state. The expected values depend on ties rounding to the even neighbour, so
 * another rounding mode would break many of them at once.
 */
#include "font_app/compiler/metrics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "font_app/compiler/glyph_plan.h"
#include "font_app/settings/check.h"
#include "recording_sink.h"
#include "test_glyphs.h"

namespace {

using font_builder::FontMetrics;
using J = nlohmann::ordered_json;
using testglyphs::box;
using testglyphs::glyph;

// The scale is the cap height, 700 by default, divided by the greatest height of a glyph over its
// own baseline. In the second case A rises from 150 up to 10, so 700 / 140 = 5. The p reaches 250
// below its baseline, yet only the 50 above it count, which gives 14.
TEST(ComputeScale, TallestGlyphAboveItsBaselineReachesCapHeight) {
  FontMetrics m;
  struct Case {
    // Each case carries its whole collection, since the scale belongs to the sheet and not to one
    // glyph. Two cases guard the division: an empty sheet is measured as height 1, and one with
    // nothing above a baseline gets 1.0 in place of a zero or negative divisor.
    const char* what;
    svg_parser::GlyphCollection glyphs;
    double scale;
  } cases[] = {
      {"empty collection counts as height 1", {}, 700.0},
      {"tallest 140 gives 5, unrounded",
       testglyphs::collection({box("A", 0, 10, 50, 150, 150), box("b", 0, 60, 50, 150, 150)}), 5.0},
      {"descenders do not count", testglyphs::collection({box("p", 0, 100, 50, 400, 150)}),
       700.0 / 50},
      {"every glyph below its baseline gives 1.0",
       testglyphs::collection({box(",", 0, 160, 10, 170, 150)}), 1.0},
      {"rows measure from their own baseline",
       testglyphs::collection({box("A", 0, 10, 50, 150, 150), box("B", 0, 310, 50, 350, 350)}),
       5.0},
      {"height 3 gives an unrounded quotient", testglyphs::collection({box("x", 0, 7, 5, 10, 10)}),
       700.0 / 3},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(font_builder::compute_scale(c.glyphs, m), c.scale) << c.what;
}

TEST(PointMapping, WorkedExampleAndRules) {
  // xmin 100 (left edge), baseline 150.
  auto g = glyph("A", "M 100 50 L 140 150 Z", 150);
  // The rows follow x = lb + (x - xmin) * scale * mul + dx * scale and y = (baseline - y + dy) *
  // scale * mul, each rounded at the end. First row: 40 + 10 * 7.5 + 2 * 5 = 125, and (100 + 3) *
  // 7.5 = 772.5, which becomes 772. Note that mul acts on dy but not on dx.
  struct Case {
    double x, y, scale, lb, dx, dy, mul;
    int64_t fx, fy;
  } cases[] = {
      {110, 50, 5.0, 40, 2, 3, 1.5, 125, 772},  // 772.5 goes to the even neighbour
      {100, 150, 5.0, 40, 0, 0, 1.0, 40, 0},    // left edge on the baseline lands at (lb, 0)
      {100, 150, 5.0, 40, 0, 0, 3.0, 40, 0},    // the glyph scale acts about that point
      {100, 150, 0.5, 40, 10, 0, 2.0, 45, 0},   // x shift scaled by the uniform scale only
      {100, 150, 1.0, 0, 0, 3, 2.0, 0, 6},      // y shift scaled by both
      {100, 149.5, 1.0, 0, 0, 0, 1.0, 0, 0},    // 0.5 -> 0
      {100, 148.5, 1.0, 0, 0, 0, 1.0, 0, 2},    // 1.5 -> 2
      {100, 152.5, 1.0, 0, 0, 0, 1.0, 0, -2},   // -2.5 -> -2
      {102.5, 150, 1.0, 0, 0, 0, 1.0, 2, 0},    // x and y round on their own
  };
  for (const auto& c : cases) {
    auto p = font_builder::tp(c.x, c.y, g, c.scale, c.lb, c.dx, c.dy, c.mul);
    EXPECT_EQ(p, (opentype::Point{c.fx, c.fy})) << c.x << "," << c.y << " mul " << c.mul;
  }
  // Font coordinates are whole numbers, so a NaN or infinite result has nothing to round to. It
  // must raise an error here and not reach the integer conversion, whose result would be
  // undefined.
  EXPECT_THROW(font_builder::tp(NAN, 0, g, 1.0, 0), std::domain_error);
  EXPECT_THROW(font_builder::tp(0, 0, g, INFINITY, 0), std::domain_error);
}

TEST(AdvanceWidth, BoundsWidthPlusBearingsAtLeastOne) {
  // Both points lie at x 10, so this glyph has no width and its advance comes from the bearings
  // and tracking alone. That isolates the lower limit and the rounding from the scale.
  auto zero = glyph("i", "M 10 0 L 10 100", 100);
  auto wide = glyph("m", "M 0 0 L 100 0", 100);
  struct Case {
    // The advance is width * scale + lb + rb + tracking, rounded and then held at 1 or more. For
    // the wide glyph, 100 * 0.5 + 40 + 40 - 20 = 110; with tracking -500 the sum is negative and
    // the result is 1.
    const svg_parser::GlyphInfo* g;
    double scale, lb, rb, tracking;
    int advance;
  } cases[] = {
      {&zero, 5, 40, 40, 0, 80}, {&zero, 5, 0, 0, 0, 1},         {&zero, 5, 40, -40, 0, 1},
      {&zero, 5, 40, -50, 0, 1}, {&wide, 0.5, 40, 40, -20, 110}, {&wide, 0.5, 40, 40, -500, 1},
      {&zero, 5, 2.5, 0, 0, 2},  // 2.5 -> 2
      {&zero, 5, 3.5, 0, 0, 4},  // 3.5 -> 4
  };
  for (const auto& c : cases)
    EXPECT_EQ(font_builder::advance_width(*c.g, c.scale, c.lb, c.rb, c.tracking), c.advance)
        << c.g->char_ << " " << c.scale << " " << c.lb << " " << c.rb << " " << c.tracking;
}

TEST(DrawGlyph, ContourRules) {
  // In the expected text Z is a closed contour and E an open one that was ended. A new move or the
  // end of the path ends a contour still open, so every M is matched by a Z or an E. After a Z the
  // pen has no contour, and lines are dropped until the next move. Heights are flipped about the
  // baseline 10, so y 0 is recorded as 10.
  struct Case {
    const char* what;
    const char* path;
    const char* ops;
  } cases[] = {
      {"closed then open; the line after the close is skipped",
       "M 0 0 L 1 0 L 1 1 Z L 5 5 M 2 2 L 3 3", "M 0 10 L 1 10 L 1 9 Z M 2 8 L 3 7 E"},
      {"a move right after a move yields moveTo and endPath alone", "M 0 0 L 1 1 M 2 2",
       "M 0 10 L 1 9 E M 2 8 E"},
      {"lines before the first move are not drawn", "L 4 4 L 5 5 M 0 0 L 1 0 Z", "M 0 10 L 1 10 Z"},
      {"a cubic keeps its three points in order", "M 0 10 C 0 5 5 0 10 0 Z",
       "M 0 0 C 0 5 5 10 10 10 Z"},
      {"a trailing move", "M 0 0 L 1 0 Z M 4 4", "M 0 10 L 1 10 Z M 4 6 E"},
      {"only closes and lines", "L 1 1 Z", ""},
  };
  for (const auto& c : cases) {
    auto g = glyph("A", c.path, 10);
    g.bbox[0] = 0;  // xmin fixed at 0 so the expected texts read as the input
    RecordingSink sink;
    font_builder::draw_glyph(g, sink, 1.0, 0);
    EXPECT_EQ(sink.ops, c.ops) << c.what;
  }
}

TEST(DrawGlyph, PlacementParametersReachEveryPoint) {
  // The third point sits on the left edge and the baseline, so it shows the shifts alone: x = 40 +
  // 2 * 5 = 50 and y = 3 * 5 * 1.5 = 22.5, rounded to 22.
  auto g = glyph("A", "M 100 50 L 110 50 L 100 150 Z", 150);
  RecordingSink sink;
  font_builder::draw_glyph(g, sink, 5.0, 40, 2, 3, 1.5);
  EXPECT_EQ(sink.ops, "M 50 772 L 125 772 L 50 22 Z");
}

TEST(DrawGlyph, FailureStopsWhereItHappens) {
  // The sink fails on the curve: the calls before stay made, no close follows.
  auto g = glyph("A", "M 0 0 L 1 0 C 1 1 2 2 3 3 L 4 4 Z M 5 5 L 6 6 Z", 10);
  RecordingSink sink;
  sink.fail_at = 2;
  EXPECT_THROW(font_builder::draw_glyph(g, sink, 1.0, 0), std::runtime_error);
  EXPECT_EQ(sink.ops, "M 0 10 L 1 10");

  // A point that cannot be rounded fails before its call is made.
  auto bad = glyph("B", "M 0 0 L 1 0 L 2 2 Z", 10);
  // Set after the glyph is built, so only the second line's point is bad. The error type tells the
  // two failures apart: domain_error comes from the point mapping, runtime_error from the sink.
  bad.segments[2].points[0].x = NAN;
  RecordingSink sink2;
  EXPECT_THROW(font_builder::draw_glyph(bad, sink2, 1.0, 0), std::domain_error);
  EXPECT_EQ(sink2.ops, "M 0 10 L 1 10");
}

TEST(DrawNotdef, HollowBox) {
  // The outer box is inset from the sides by 8 % of the width and spans the full descender to
  // ascender. The inner one is inset by 15 % of the width on all four sides: for 500 that is 75,
  // so it runs from -220 + 75 = -145 to 780 - 75 = 705. It turns the opposite way to the outer
  // box, which keeps it a hole under the nonzero fill rule. At width 8 both insets round to 1.
  struct Case {
    int width, asc, desc;
    const char* ops;
  } cases[] = {
      {500, 780, -220,
       "M 40 -220 L 460 -220 L 460 780 L 40 780 Z M 75 -145 L 75 705 L 425 705 L 425 -145 Z"},
      {8, 10, 0, "M 1 0 L 7 0 L 7 10 L 1 10 Z M 1 1 L 1 9 L 7 9 L 7 1 Z"},
      // 498 * 0.08 = 39.84 -> 40; 498 * 0.15 = 74.7 -> 75
      {498, 700, -200,
       "M 40 -200 L 458 -200 L 458 700 L 40 700 Z M 75 -125 L 75 625 L 423 625 L 423 -125 Z"},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    font_builder::draw_notdef(sink, c.width, c.asc, c.desc);
    EXPECT_EQ(sink.ops, c.ops) << c.width;
  }
  // The width is half the em with ties to even: 997 gives 498.5 and so 498, while 999 gives 499.5
  // and so 500.
  struct Upm {
    int upm, width;
  } widths[] = {{1000, 500}, {997, 498}, {999, 500}, {2048, 1024}};
  for (auto u : widths) {
    FontMetrics m;
    m.upm = u.upm;
    EXPECT_EQ(font_builder::notdef_width(m), u.width) << u.upm;
  }
}

// Takes the same two steps for each config, but does not call require_buildable. A setting of the
// wrong kind therefore shows up as its default and raises nothing here.
FontMetrics metrics_from(const J& config) {
  return font_builder::metrics_of(settings::read_font_settings(config));
}

TEST(MetricsFromConfig, DefaultsValuesAndWrongKinds) {
  auto d = metrics_from(J::object());
  EXPECT_EQ(d.upm, 1000);
  EXPECT_EQ(d.ascender, 780);
  EXPECT_EQ(d.descender, -220);
  EXPECT_EQ(d.line_gap, 0);
  EXPECT_EQ(d.cap_height, 700);
  EXPECT_EQ(d.x_height, 500);
  EXPECT_EQ(d.left_bearing, 40);
  EXPECT_EQ(d.right_bearing, 40);
  EXPECT_EQ(d.tracking, 0);
  EXPECT_EQ(d.space_width, 300);
  EXPECT_EQ(d.scale, 1.0);

  auto m = metrics_from(J{{"upm", 2048},
                          {"descender", -300},
                          {"space_width", 300.9},
                          {"tracking", -12},
                          {"left_bearing", 40.5}});
  EXPECT_EQ(m.upm, 2048);
  EXPECT_EQ(m.descender, -300);
  EXPECT_EQ(m.space_width, 300);  // truncated toward zero
  EXPECT_EQ(m.tracking, -12);
  EXPECT_EQ(m.left_bearing, 40);  // ties to even

  // The space is truncated first and then raised to at least 1, so -0.5 becomes 0 and then 1.
  struct Space {
    J value;
    int advance;
  } spaces[] = {{300.9, 300}, {0, 1}, {-0.5, 1}, {1, 1}};
  for (const auto& s : spaces)
    EXPECT_EQ(font_builder::space_advance(metrics_from(J{{"space_width", s.value}})), s.advance)
        << s.value;
  FontMetrics negative;
  negative.space_width = -5;  // below the setting's range; the advance stays at least 1
  EXPECT_EQ(font_builder::space_advance(negative), 1);

  // A value no font can hold stops a build; the record holds the default.
  for (J bad : {J("1000"), J(nullptr), J::array(), J(true)}) {
    // Reading and judging are separate: the read succeeds and keeps the problem with the record,
    // and only require_buildable throws. Text is refused even when it spells a number, as "1000"
    // does.
    const auto s = settings::read_font_settings(J{{"upm", bad}});
    EXPECT_THROW(settings::require_buildable(s), settings::SettingsError) << bad;
    EXPECT_EQ(s.upm, 1000) << bad;
  }
  // A value of the right kind but far outside the range stops the build as well.
  EXPECT_THROW(settings::require_buildable(settings::read_font_settings(J{{"ascender", 1e12}})),
               settings::SettingsError);
}

TEST(GlyphValues, TransformsAndLegacyOffsets) {
  // The glyph records mix good and bad values on purpose. Numbers written as text, such as "2" and
  // "1e3", are accepted here, unlike in the font-wide settings; null, words and a record that is
  // no object are not.
  J config = {{"left_bearing", 40},
              {"glyph_transforms",
               {{"a", {{"lsb_delta", 2.5}, {"rsb_delta", -2.5}}},
                {"b", {{"lsb_delta", 3.5}, {"scale", "2"}}},
                {"x", {{"y_shift", 0}}},
                {"y", {{"x_shift", 1}}},
                {"z", {{"x_shift", "abc"}, {"y_shift", "1e3"}}},
                {"s", {{"scale", "big"}}},
                {"l", {{"lsb_delta", nullptr}}},
                {"n", 5}}},
              {"glyph_vertical_offsets", {{"x", 5}, {"y", 5}, {"w", 5}, {"v", "up"}}}};
  const settings::GlyphAdjustments adjustments(config);
  // Building the reader from a config with bad values must not throw. An error appears only when
  // the value concerned is asked for, so a test can read the good ones beside it.
  font_builder::TransformReader t(adjustments);
  // Bearing deltas are rounded to whole units with ties to even: 2.5 gives 2, -2.5 gives -2 and
  // 3.5 gives 4. Scales and shifts stay unrounded.
  EXPECT_EQ(t.lsb_delta("a"), 2);
  EXPECT_EQ(t.rsb_delta("a"), -2);
  EXPECT_EQ(t.lsb_delta("b"), 4);
  EXPECT_EQ(t.glyph_scale("b"), 2.0);
  EXPECT_EQ(t.glyph_scale("a"), 1.0);
  EXPECT_EQ(t.glyph_scale("q"), 1.0);

  struct Shift {
    const char* ch;
    double y;
  } shifts[] = {{"x", 0.0},  // a record's y_shift wins, even 0
                {"y", 5.0},  // a record without y_shift takes the legacy offset
                {"w", 5.0},  // no record: the legacy offset
                {"q", 0.0},
                {"z", 1000.0}};
  for (auto s : shifts) EXPECT_EQ(t.y_shift(s.ch), s.y) << s.ch;
  EXPECT_EQ(t.x_shift("y"), 1.0);

  // Every value is read on its own: a bad x shift does not spoil the others.
  EXPECT_THROW(t.x_shift("z"), std::invalid_argument);
  EXPECT_THROW(t.y_shift("v"), std::invalid_argument);
  EXPECT_THROW(t.glyph_scale("s"), std::invalid_argument);
  EXPECT_THROW(t.lsb_delta("l"), std::invalid_argument);
  EXPECT_THROW(t.glyph_scale("n"), std::invalid_argument);
  try {
    t.glyph_scale("s");
  } catch (const std::invalid_argument& e) {
    // The message names the field, the glyph and the value as JSON, so the quotes show that it was
    // text.
    EXPECT_STREQ(e.what(), "could not convert scale of 's' to a number: \"big\"");
  }

  // The glyph's frame: bearings with rounded deltas, the advance with the
  // glyph scale multiplied into the uniform scale.
  FontMetrics m;
  // The bearings are the metrics' default 40, with b's delta of 4 added on the left. The width 10
  // is scaled by 2 * 2 = 4, but the bearings are not scaled, which makes 124.
  m.scale = 2.0;
  auto b = box("b", 0, 0, 10, 10, 10);
  auto f = font_builder::glyph_frame(b, m, t);
  EXPECT_EQ(f.left_bearing, 44);
  EXPECT_EQ(f.right_bearing, 40);
  EXPECT_EQ(f.glyph_scale, 2.0);
  EXPECT_EQ(f.advance, 10 * 4 + 44 + 40);
}

TEST(GlyphOrder, NotdefSortedNamesThenSpace) {
  auto c = testglyphs::collection({box("b", 0, 0, 1, 1, 1), box("A", 0, 0, 1, 1, 1),
                                   box("Ж", 0, 0, 1, 1, 1), box(".", 0, 0, 1, 1, 1)});
  // Glyphs follow their code points, not their names: period is U+002E and comes before uni0041,
  // though b would sort first by name. Space is appended at the end because the sheet has none.
  EXPECT_EQ(font_builder::make_glyph_order(font_builder::glyphs_by_code_point(c)),
            (std::vector<std::string>{".notdef", "period", "uni0041", "b", "uni0416", "space"}));
  auto with_space = testglyphs::collection({box("a", 0, 0, 1, 1, 1), box(" ", 0, 0, 1, 1, 1)});
  // A drawn space takes its place by code point, U+0020, and is not appended a second time.
  EXPECT_EQ(font_builder::make_glyph_order(font_builder::glyphs_by_code_point(with_space)),
            (std::vector<std::string>{".notdef", "space", "a"}));
  EXPECT_EQ(font_builder::make_glyph_order({}), (std::vector<std::string>{".notdef", "space"}));
}

}  // namespace

namespace {

// Stored values are judged as the build run reads them: rounded to whole
// units (space_width truncated), then held against the range.
TEST(StoredSettings, ProblemsAsTheBuildRunReadsTheValues) {
  // Rounding comes before the range check: upm 15.5 becomes 16 and passes, 15.4 becomes 15 and
  // fails, and cap_height 0.5 goes to the even 0, below its minimum of 1. The problems come in a
  // fixed order, not the config's: family_name is reported first though upm is written first. Very
  // large numbers must be reported as problems too, not wrapped into the range.
  struct Case {
    const char* config;
    std::vector<std::string> keys;  // the keys with a problem, in order
  } cases[] = {
      {R"({"upm": 1000, "family_name": "A", "version": 2, "font_name": null})", {}},
      {R"({"upm": 15.5, "cap_height": 0.6, "space_width": 65535.9})", {}},
      {R"({"upm": 15.4, "cap_height": 0.5, "space_width": 65536.0})",
       {"upm", "cap_height", "space_width"}},
      {R"({"upm": 18446744073709551615, "descender": 1e300, "tracking": "5"})",
       {"upm", "descender", "tracking"}},
      {R"({"ascender": true, "x_height": null, "line_gap": [0]})",
       {"ascender", "line_gap", "x_height"}},
      {R"({"upm": 0, "style_name": 5, "family_name": ["B"]})",
       {"family_name", "style_name", "upm"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (const auto& p : settings::stored_setting_problems(J::parse(c.config)))
      keys.push_back(p.key);
    EXPECT_EQ(keys, c.keys) << c.config;
  }
  try {
    // Both problems must arrive in one error, joined by a semicolon, so a user sees everything to
    // correct at once.
    settings::check_stored_settings(J::parse(R"({"upm": 0, "cap_height": -700})"));
    // Without this line the test would pass silently if nothing were thrown, since the message is
    // compared only in the handler.
    ADD_FAILURE() << "no SettingsError";
  } catch (const settings::SettingsError& e) {
    EXPECT_STREQ(e.what(),
                 "upm must be a whole number from 16 to 16384, not 0; cap_height must be a whole "
                 "number from 1 to 32767, not -700");
  }
}

}  // namespace
