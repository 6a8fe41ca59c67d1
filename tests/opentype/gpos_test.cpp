// GPOS pair kerning and mark-to-mark attachment, byte by byte against
// hand-worked tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opentype/gpos.h"

namespace opentype {
namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    snprintf(buf, sizeof buf, "%02x ", v);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(GposCoverage, TheSmallerFormat) {
  const struct {
    std::vector<uint16_t> glyphs;
    const char* expected;
  } cases[] = {
      // A list of 4 (12 bytes) beats two ranges (16 bytes).
      {{5, 6, 7, 10}, "00 01 00 04 00 05 00 06 00 07 00 0a"},
      // One range of ten glyphs: 10 bytes against 24.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "00 02 00 01 00 01 00 0a 00 00"},
      // Two ranges count their start coverage index on.
      {{1, 2, 3, 4, 9, 10, 11, 12}, "00 02 00 02 00 01 00 04 00 00 00 09 00 0c 00 04"},
      // Three glyphs in a row: 10 bytes either way, the list wins the tie.
      {{1, 2, 3}, "00 01 00 03 00 01 00 02 00 03"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(serialize_coverage(c.glyphs)), c.expected);
}

TEST(GposClassDef, TheSmallerFormat) {
  const struct {
    std::map<uint16_t, uint16_t> classes;
    const char* expected;
  } cases[] = {
      {{{3, 1}, {4, 1}, {5, 2}}, "00 01 00 03 00 03 00 01 00 01 00 02"},
      {{{10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}},
       "00 02 00 01 00 0a 00 11 00 01"},
      // A gap inside format 1 holds class 0.
      {{{3, 1}, {5, 2}}, "00 01 00 03 00 03 00 01 00 00 00 02"},
      {{}, "00 02 00 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(serialize_class_def(c.classes)), c.expected);
}

TEST(GposPairPos, FormatOneListsThePairsOfEachFirstGlyph) {
  // A=1 V=3 W=4 T=2 o=5: AV -80, AW -60, To -90, given out of order.
  const std::vector<KernPair> pairs{{2, 5, -90}, {1, 4, -60}, {1, 3, -80}};
  EXPECT_EQ(hex(serialize_pair_pos_format1(pairs)),
            "00 01 00 0e 00 04 00 00 00 02 00 16 00 20 "  // header, two pair sets
            "00 01 00 02 00 01 00 02 "                    // coverage 1, 2
            "00 02 00 03 ff b0 00 04 ff c4 "              // A: V -80, W -60
            "00 01 00 05 ff a6");                         // T: o -90
}

TEST(GposPairPos, FormatTwoGroupsGlyphsThatKernAlike) {
  // Glyphs 1 and 2 kern alike (-50 before 5 and 6), glyph 3 by -20.
  const std::vector<KernPair> pairs{{1, 5, -50}, {1, 6, -50}, {2, 5, -50},
                                    {2, 6, -50}, {3, 5, -20}, {3, 6, -20}};
  const std::string f2 =
      "00 02 00 18 00 04 00 00 00 22 00 2a 00 02 00 02 "  // header: 2 x 2 classes
      "00 00 ff ce "                                      // class 0 (glyphs 1, 2): -50
      "00 00 ff ec "                                      // class 1 (glyph 3): -20
      "00 01 00 03 00 01 00 02 00 03 "                    // coverage 1, 2, 3
      "00 01 00 03 00 01 00 01 "                          // ClassDef1: 3 -> 1
      "00 01 00 05 00 02 00 01 00 01";                    // ClassDef2: 5, 6 -> 1
  EXPECT_EQ(hex(serialize_pair_pos_format2(pairs)), f2);
  // 52 bytes against 56 in format 1: the whole table takes format 2.
  EXPECT_EQ(serialize_pair_pos_format1(pairs).size(), 56u);
  const Bytes gpos = serialize_gpos(GposTable{pairs});
  EXPECT_EQ(hex(Bytes(gpos.begin() + 92, gpos.end())), f2);
}

TEST(Gpos, OnePairUnderThreeScripts) {
  const Bytes gpos = serialize_gpos(GposTable{{{1, 3, -80}, {2, 3, 0}}});
  EXPECT_EQ(hex(gpos),
            "00 01 00 00 00 0a 00 42 00 50 "                    // header
            "00 03 44 46 4c 54 00 14 63 79 72 6c 00 20 6c 61 "  // ScriptList: DFLT, cyrl,
            "74 6e 00 2c "                                      // latn
            "00 04 00 00 00 00 ff ff 00 01 00 00 "              // each: default LangSys
            "00 04 00 00 00 00 ff ff 00 01 00 00 "              //   with feature 0
            "00 04 00 00 00 00 ff ff 00 01 00 00 "
            "00 01 6b 65 72 6e 00 08 00 00 00 01 00 00 "  // FeatureList: kern -> lookup 0
            "00 01 00 04 00 02 00 00 00 01 00 08 "        // LookupList: type 2, 1 subtable
            "00 01 00 0c 00 04 00 00 00 01 00 12 "        // PairPos format 1
            "00 01 00 01 00 01 "                          // coverage 1
            "00 01 00 03 ff b0");                         // V -80; the 0 pair left out
}

TEST(Gpos, RangeChecked) {
  EXPECT_THROW(serialize_gpos(GposTable{{{1, 2, 40000}}}), std::runtime_error);
  EXPECT_THROW(serialize_gpos(GposTable{{{1, 2, -10}, {1, 2, -20}}}), std::runtime_error);
  // More pairs than 16-bit offsets reach: a clear error, never a wrapped offset.
  std::vector<KernPair> many;
  for (uint16_t a = 1; a <= 200; ++a)
    for (uint16_t b = 1; b <= 200; ++b) many.push_back({a, b, -(a * 7 + b) % 97 - 1});
  try {
    serialize_gpos(GposTable{many});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
  }
}

TEST(GposMarkMarkPos, EveryFollowingMarkItsOwnClassAndEqualAnchorsOnce) {
  // Mark 7 stacks on marks 6 and 7, both at (10, 20).
  const Bytes t = serialize_mark_mark_pos(MarkMarkTable{{7}, {6, 7}, {{{10, 20}}, {{10, 20}}}});
  EXPECT_EQ(hex(t),
            "00 01 00 0c 00 12 00 01 00 1a 00 26 "   // header: coverages, 1 class, arrays
            "00 01 00 01 00 07 "                     // mark1 coverage: 7
            "00 01 00 02 00 06 00 07 "               // mark2 coverage: 6, 7
            "00 01 00 00 00 06 00 01 00 00 00 00 "   // Mark1Array: class 0 at (0, 0)
            "00 02 00 06 00 06 00 01 00 0a 00 14");  // Mark2Array: one anchor (10, 20)
}

TEST(GposMarkMarkPos, RangeChecked) {
  EXPECT_THROW(serialize_mark_mark_pos(MarkMarkTable{{7}, {6}, {{{40000, 0}}}}),
               std::runtime_error);
  EXPECT_THROW(serialize_mark_mark_pos(MarkMarkTable{{7, 5}, {6}, {{{0, 0}, {0, 0}}}}),
               std::runtime_error);  // unsorted
  EXPECT_THROW(serialize_mark_mark_pos(MarkMarkTable{{5, 7}, {6}, {{{0, 0}}}}),
               std::runtime_error);  // a short row
}

}  // namespace
}  // namespace opentype
