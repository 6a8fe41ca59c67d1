/*
 * Checks the glyph collection as an insertion-ordered list with lookup by character, and a
 * segment's points as a list with a fixed capacity. The collection is filled far enough to force
 * its index to grow, then walked in order and searched by key, and a copy is altered to show that
 * the original does not follow.
 */
#include "font_app/svg_parser/glyph.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "util/utf8.h"

namespace svg_parser {
namespace {

GlyphInfo glyph(const std::string& ch, int row) {
  GlyphInfo g;
  g.char_ = ch;
  g.row = row;
  return g;
}

TEST(GlyphCollection, KeepsOrderAndTheFirstEntryPerKeyAtAnySize) {
  GlyphCollection glyphs;
  const int count = 3000;  // enough to grow the index many times
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(glyphs.add(glyph(util::encode_utf8(0x4E00 + static_cast<char32_t>(i)), i)));
  // Every seventh key is offered again with row -1. A rejected entry must not overwrite the first,
  // which the row checks below would reveal.
  for (int i = 0; i < count; i += 7)
    EXPECT_FALSE(glyphs.add(glyph(util::encode_utf8(0x4E00 + static_cast<char32_t>(i)), -1)));
  ASSERT_EQ(glyphs.size(), static_cast<size_t>(count));
  int expected_row = 0;
  for (const GlyphInfo& g : glyphs) EXPECT_EQ(g.row, expected_row++);
  for (int i = 0; i < count; ++i) {
    const GlyphInfo* g = glyphs.find(util::encode_utf8(0x4E00 + static_cast<char32_t>(i)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->row, i);
  }
  EXPECT_FALSE(glyphs.contains("A"));
  EXPECT_EQ(glyphs.find(""), nullptr);

  // A copy is independent; changing a glyph's char_ does not move its entry.
  GlyphCollection copy = glyphs;
  copy.find(util::encode_utf8(0x4E00))->char_ = "A";
  EXPECT_NE(copy.find(util::encode_utf8(0x4E00)), nullptr);
  EXPECT_FALSE(copy.contains("A"));
  EXPECT_EQ(glyphs.find(util::encode_utf8(0x4E00))->char_, util::encode_utf8(0x4E00));
}

TEST(SegmentPoints, HoldsUpToThreePoints) {
  Segment s{'C', {{1, 2}, {3, 4}, {5, 6}}};
  EXPECT_EQ(s.points.size(), 3u);
  EXPECT_EQ(s.points.at(2), (Point{5, 6}));
  // The capacity is a hard limit: a fourth point throws instead of growing the list.
  EXPECT_THROW(s.points.push_back({7, 8}), std::length_error);
  const Segment close{'Z', {}};
  EXPECT_THROW((void)close.points.at(0), std::out_of_range);
  EXPECT_EQ((Segment{'L', {{1, 2}}}), (Segment{'L', {{1, 2}}}));
  EXPECT_NE((Segment{'L', {{1, 2}}}), (Segment{'M', {{1, 2}}}));
}

}  // namespace
}  // namespace svg_parser
