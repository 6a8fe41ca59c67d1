#include "font_app/svg_parser/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svg_parser {
namespace {

// A sheet whose glyphs have the given bottoms (ymax), named "0", "1", ...
GlyphCollection sheet_of(const std::vector<double>& bottoms) {
  GlyphCollection glyphs;
  for (size_t i = 0; i < bottoms.size(); ++i) {
    GlyphInfo g;
    g.char_ = std::string(1, static_cast<char>('!' + i));
    g.unicode_val = static_cast<char32_t>('!' + i);
    g.bbox = {0, bottoms[i] - 10, 10, bottoms[i]};
    glyphs.add(g);
  }
  return glyphs;
}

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

TEST(DetectBaselines, Table) {
  struct Case {
    std::vector<double> bottoms;
    std::vector<double> baselines;
    std::vector<int> rows;  // in the order of `bottoms`
  } cases[] = {
      {{}, {0.0}, {}},
      {{42}, {42}, {0}},
      {{100, 100, 101, 200, 201, 300}, {100.8, 200.9, 300}, {0, 0, 0, 1, 1, 2}},
      // 8 of 100 is exactly the threshold and separates nothing.
      {{0, 8, 100}, {7.2, 100}, {0, 0, 1}},
      // Only the first five significant gaps count; 500 and 600 share a row.
      {{600, 0, 100, 200, 300, 400, 500}, {0, 100, 200, 300, 400, 590}, {5, 0, 1, 2, 3, 4, 5}},
      {{100.5, 100.0}, {100.5}, {0, 0}},  // range below 1
      // No significant gap: the 90th percentile of all bottoms.
      {{13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {11.7}, std::vector<int>(14, 0)},
  };
  for (const Case& c : cases) {
    GlyphCollection glyphs = sheet_of(c.bottoms);
    std::vector<double> baselines = detect_baselines(glyphs);
    ASSERT_EQ(baselines.size(), c.baselines.size());
    for (size_t i = 0; i < baselines.size(); ++i) EXPECT_DOUBLE_EQ(baselines[i], c.baselines[i]);
    assign_rows(glyphs, baselines);
    size_t i = 0;
    for (const GlyphInfo& g : glyphs) {
      EXPECT_EQ(g.row, c.rows[i]) << "bottom " << c.bottoms[i];
      EXPECT_EQ(g.row_baseline, baselines[g.row]);
      ++i;
    }
  }
}

TEST(AssignRows, NearestBaselineLowestIndexOnTies) {
  GlyphCollection glyphs = sheet_of({150, 90, 260, 199});
  assign_rows(glyphs, {100, 200});
  std::vector<int> rows;
  for (const GlyphInfo& g : glyphs) rows.push_back(g.row);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(glyphs.find("!")->row_baseline, 100);

  GlyphCollection one = sheet_of({5, 500});
  assign_rows(one, {42});
  for (const GlyphInfo& g : one) EXPECT_EQ(g.row_baseline, 42);
}

}  // namespace
}  // namespace svg_parser
