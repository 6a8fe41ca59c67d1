/*
 * Checks the percentile helper, the stance given to single characters, and the grouping of glyph
 * boxes into rows with a baseline each. The row tests use synthetic sheets: draw() turns
 * characters and known baselines into boxes through drawn_extent(), which asks stance_of() how a
 * character sits on its line. find_rows() then has to recover those baselines from the boxes. It
 * also writes the row number and baseline back into the sheet's glyphs, so the tests look at the
 * sheet after the call as well as at the returned rows.
 */
#include "font_app/svg_parser/rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "font_app/svg_parser/marks.h"
#include "font_app/svg_parser/stance.h"
#include "util/utf8.h"

namespace svg_parser {
namespace {

// The rank is p / 100 * (n - 1) over the sorted values, with the fraction interpolated between
// neighbours. For {10, 0} at 90 the rank is 0.9, which gives 0 + 0.9 * 10 = 9; for the ten values
// it is 8.1, so 8 + 0.1 * (19 - 8) = 9.1. Input need not be sorted, and no values at all give 0.
TEST(Percentile, LinearBetweenClosestRanks) {
  struct Case {
    std::vector<double> values;
    double p, result;
  } cases[] = {
      {{}, 90, 0.0},
      {{5}, 90, 5},
      {{10, 0}, 90, 9},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 19}, 90, 9.1},  // s8 + 0.1 (s9 - s8)
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90, 9},
      {{3, 1, 2}, 0, 1},
      {{3, 1, 2}, 100, 3},
      {{3, 1, 2}, 50, 2},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(_percentile(c.values, c.p), c.result) << c.p;
}

// A stance tells how a glyph's lower edge relates to the baseline: Flat ends on it, Round slightly
// below, Descends well below, while High, Middle and Above float clear of it.
TEST(Stance, ByCharacter) {
  struct Case {
    char32_t c;
    Stance s;
  } cases[] = {
      {U'H', Stance::Flat},
      {U'x', Stance::Flat},
      {U'\u2116', Stance::Round},  // №
      {U'\u041D', Stance::Flat},
      {U'7', Stance::Flat},
      {U'\u00C9', Stance::Flat},  // É
      {U'O', Stance::Round},
      {U'o', Stance::Round},
      {U'0', Stance::Round},
      {U'\u0421', Stance::Round},
      {U'\u0451', Stance::Round},  // С, ё (as е)
      {U'g', Stance::Descends},
      {U'\u0443', Stance::Descends},
      {U'\u0449', Stance::Descends},
      {U'Q', Stance::Descends},
      {U',', Stance::Descends},
      {U'\u00E7', Stance::Descends},  // ç
      {U'\u00AB', Stance::Middle},
      {U'-', Stance::Middle},
      {U'\u00BB', Stance::Middle},
      {U'\'', Stance::High},
      {U'*', Stance::High},
      {U'\u00B0', Stance::High},
      {U'_', Stance::Low},
      {U'\u2603', Stance::Unknown},
      // Accent marks: spacing, combining, variants.
      {U'`', Stance::Above},
      {U'\u00B4', Stance::Above},  // ´
      {U'\u02C7', Stance::Above},
      {U'\u0301', Stance::Above},  // ˇ, combining acute
      {U'\u00B8', Stance::Low},
      {U'\u02DB', Stance::Low},                                          // ¸ ˛
      {U'\u0323', Stance::Low},                                          // combining dot below
      {mark_variant_code_point(1, MarkVariant::Cap), Stance::AboveCap},  // acute.cap
      {mark_variant_code_point(11, MarkVariant::Alt), Stance::High},     // caron.alt
      {U'^', Stance::High},
      {U'~', Stance::Middle},  // ASCII signs, not marks
      // Letters beyond the alphabets.
      {U'\u00FE', Stance::Descends},
      {U'\u045F', Stance::Descends},  // þ џ
      {U'\u04AF', Stance::Descends},
      {U'\u00F8', Stance::Round},  // ү ø
      {U'\u04D9', Stance::Round},
      {U'\u0142', Stance::Flat},  // ә ł
  };
  for (const Case& c : cases)
    EXPECT_EQ(stance_of(c.c), c.s) << std::hex << static_cast<unsigned>(c.c);
}

// A model of a typical design, cap height 100 (0.7 em), x-height 70,
// descender 25, round overshoot 2: where a glyph of each kind reaches
// relative to its baseline b (top, bottom; y down).
std::pair<double, double> drawn_extent(char32_t c, double b) {
  // Small letters drawn 105 high instead of at x-height. The list is consulted only for Flat and
  // Round stances; the other stances have fixed extents.
  const std::u32string ascenders = U"bdfhklt\u0431";
  switch (stance_of(c)) {
    case Stance::Flat:
      // The order of these tests matters: small letters without an ascender return first at 70,
      // those in the list follow at 105, and what is left, such as capitals and digits, gets the
      // cap height of 100.
      if (c >= U'a' && c <= U'z' && ascenders.find(c) == std::u32string::npos) return {b - 70, b};
      if (c >= U'\u0430' && c <= U'\u044F') return {b - 70, b};
      if (ascenders.find(c) != std::u32string::npos) return {b - 105, b};
      return {b - 100, b};
    case Stance::Round:
      if (c == U'.' || c == U':') return {b - 14, b + 1};
      // Round letters overshoot by 2 at both ends, so an o on baseline 100 spans 28 to 102, where
      // a flat x spans 30 to 100.
      if ((c >= U'a' && c <= U'z') || (c >= U'\u0430' && c <= U'\u044F'))
        return {b - (ascenders.find(c) != std::u32string::npos ? 105 : 72), b + 2};
      return {b - 102, b + 2};
    case Stance::Descends:
      if (c == U',' || c == U';') return {b - 14, b + 18};
      if (c == U'(' || c == U')') return {b - 105, b + 25};
      if ((c >= U'a' && c <= U'z') || (c >= U'\u0430' && c <= U'\u044F')) return {b - 72, b + 25};
      return {b - 102, b + 22};
    case Stance::High:
      return {b - 102, b - 64};
    case Stance::Middle:
      return {b - 45, b - 28};
    case Stance::Low:
      if (c == U'\u00B8' || c == U'\u02DB') return {b - 1, b + 30};  // ¸ ˛ hang from b
      return {b + 10, b + 18};
    case Stance::Above:  // a gap of 10 over the x-height
      return {b - 100, b - 80};
    case Stance::AboveCap:
      return {b - 128, b - 110};
    default:
      // Characters without a known stance end exactly on the baseline, so their bottom edges alone
      // can give the row away.
      return {b - 100, b};
  }
}

struct DrawnRow {
  std::u32string chars;
  double baseline;
};

// Glyphs are 50 wide and start 60 apart, so neighbours never overlap sideways. Each row starts
// again at x = 0, which leaves only the vertical extents to tell rows apart.
GlyphCollection draw(const std::vector<DrawnRow>& rows) {
  GlyphCollection sheet;
  for (const DrawnRow& r : rows) {
    double x = 0;
    for (char32_t c : r.chars) {
      GlyphInfo g;
      g.char_ = util::encode_utf8(c);
      g.unicode_val = c;
      const auto [top, bottom] = drawn_extent(c, r.baseline);
      g.bbox = {x, top, x + 50, bottom};
      x += 60;
      sheet.add(g);
    }
  }
  return sheet;
}

// The tightest case is the one with rows that nearly touch: the g of the first row ends at 100 +
// 25 = 125 and the b of the second starts at 232 - 105 = 127, a gap of only 2.
TEST(FindRows, LayoutsDesignersDraw) {
  const std::u32string lower = U"abcdefghijklmnopqrstuvwxyz";
  const std::u32string upper = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::u32string cyr_lower =
      U"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C\u043D"
      U"\u043E\u043F\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449";
  struct Case {
    const char* what;
    std::vector<DrawnRow> rows;
    std::vector<bool> uncertain;  // per row, top first; empty: none uncertain
  } cases[] = {
      {"ten rows",
       {{U"ABC", 100},
        {U"DEF", 250},
        {U"GHI", 400},
        {U"JKL", 550},
        {U"MNO", 700},
        {U"PQR", 850},
        {U"STU", 1000},
        {U"VWX", 1150},
        {U"YZa", 1300},
        {U"bcd", 1450}},
       {}},
      {"descender-rich Latin rows",
       {{upper + U"()", 200}, {lower, 400}, {U",;0123456789", 600}},
       {}},
      {"Cyrillic small letters", {{cyr_lower, 150}}, {}},
      {"one long row", {{upper + lower + U"0123456789.,:;-'\u00AB\u00BB", 300}}, {}},
      {"floating punctuation",
       {{U"\u00AB\u00BB\u2116", 100}, {U"'\"*-H", 300}, {U"n=x+mO", 500}},
       {}},
      {"a one-glyph row", {{U"Kamb", 100}, {U"H", 300}, {U"xyz", 500}}, {false, true, false}},
      {"a row of descenders only",
       {{upper, 100}, {lower, 300}, {U"\u0434\u0440\u0443\u0449", 500}, {U"0147", 700}},
       {false, false, true, false}},
      {"rows that nearly touch", {{U"Hyg(", 100}, {U"jKbp", 232}, {U"AQJd", 364}}, {}},
      // Marks above and the cedilla and ogonek under the same baseline do not
      // overlap, yet form one row; the capital form and the vertical caron
      // (beside an ascender's top) belong to it as well.
      {"a row of accent marks alone",
       {{upper, 100},
        {lower, 300},
        {U"`\u00B4\u02C6\u02C7\u02DC\u00A8\u02DA\u02D8\u00AF\u02D9\u02DD\u00B8\u02DB" +
             std::u32string(1, mark_variant_code_point(1, MarkVariant::Cap)) +
             std::u32string(1, mark_variant_code_point(11, MarkVariant::Alt)),
         500},
        {U"0147", 700}},
       {false, false, true, false}},
      {"accent marks in a row with letters",
       {{upper, 100}, {lower + U"\u00B4\u00A8\u02C7\u00B8\u02DB", 300}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlyphCollection sheet = draw(c.rows);
    // This call also fills row and row_baseline in the sheet's glyphs, so it has to run before the
    // lookups further down.
    std::vector<SheetRow> rows = find_rows(sheet);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].row, static_cast<int>(r));
      EXPECT_EQ(rows[r].baseline, rows[r].found_baseline);
      EXPECT_EQ(rows[r].uncertain, c.uncertain.empty() ? false : bool(c.uncertain[r])) << r;
      // Within half a percent of the em (140 units); rows guessed from
      // descenders alone within 3 percent.
      EXPECT_NEAR(rows[r].baseline, c.rows[r].baseline, rows[r].uncertain ? 4.2 : 0.7) << r;
    }
    size_t i = 0;
    for (const DrawnRow& dr : c.rows)
      for (char32_t ch : dr.chars) {
        // A lookup by character yields a single glyph, so the cases must not draw the same
        // character twice on one sheet.
        const GlyphInfo* g = sheet.find(util::encode_utf8(ch));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(rows[static_cast<size_t>(g->row)].found_baseline, g->row_baseline);
        // The wide tolerance is used for every glyph, since its row may be an uncertain one;
        // certain rows were already held to 0.7 above.
        EXPECT_NEAR(g->row_baseline, dr.baseline, 4.2) << util::encode_utf8(ch);
        ++i;
      }
  }
}

TEST(FindRows, RowRecordsDescribeTheirGlyphs) {
  // The second row has no flat bottom: O's overshoot, learned from the
  // first row, places its baseline.
  GlyphCollection sheet = draw({{U"HOx", 100}, {U"gC\u00AB", 300}});
  std::vector<SheetRow> rows = find_rows(sheet);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].chars, "HOx");
  EXPECT_EQ(rows[1].chars, "gC\u00AB");
  // With y pointing down, the top is the smallest y of the row. O sets both edges here: 100 - 102
  // = -2 and 100 + 2 = 102.
  EXPECT_DOUBLE_EQ(rows[0].top, -2);
  EXPECT_DOUBLE_EQ(rows[0].bottom, 102);
  EXPECT_DOUBLE_EQ(rows[1].top, 198);
  EXPECT_DOUBLE_EQ(rows[1].bottom, 325);  // g descends 25
  EXPECT_DOUBLE_EQ(rows[0].baseline, 100);
  // C ends at 302. In the first row O ends at 102 while H and x end at 100, an overshoot of 2, and
  // 302 - 2 = 300.
  EXPECT_DOUBLE_EQ(rows[1].baseline, 300);
  EXPECT_FALSE(rows[1].uncertain);
}

TEST(FindRows, SheetsWithoutKnownLettersAndEmptySheets) {
  GlyphCollection empty;
  EXPECT_TRUE(find_rows(empty).empty());

  // Symbols the reader has no stance for: grouped by where they end.
  GlyphCollection sheet = draw({{U"\u2603\u2604\u2605", 100}, {U"\u2606\u2607", 300}});
  std::vector<SheetRow> rows = find_rows(sheet);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rows[0].baseline, 100);
  EXPECT_DOUBLE_EQ(rows[1].baseline, 300);
}

}  // namespace
}  // namespace svg_parser
