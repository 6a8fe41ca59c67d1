// Byte-level checks of the number encodings and the small tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opentype/byte_writer.h"
#include "opentype/cff.h"
#include "opentype/glyf.h"
#include "opentype/head.h"
#include "opentype/hmtx.h"
#include "opentype/name.h"
#include "opentype/os2.h"
#include "opentype/sfnt.h"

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

TEST(CffDictOperand, IntegersTakeTheShortestForm) {
  const struct {
    int64_t value;
    Bytes expected;
  } cases[] = {
      {0, {0x8b}},
      {100, {0xef}},
      {-100, {0x27}},
      {107, {0xf6}},
      {-107, {0x20}},
      {108, {0xf7, 0x00}},
      {1000, {0xfa, 0x7c}},
      {1131, {0xfa, 0xff}},
      {-108, {0xfb, 0x00}},
      {-1000, {0xfe, 0x7c}},
      {-1131, {0xfe, 0xff}},
      {1132, {0x1c, 0x04, 0x6c}},
      {10000, {0x1c, 0x27, 0x10}},
      {-10000, {0x1c, 0xd8, 0xf0}},
      {32767, {0x1c, 0x7f, 0xff}},
      {-32768, {0x1c, 0x80, 0x00}},
      {32768, {0x1d, 0x00, 0x00, 0x80, 0x00}},
      {100000, {0x1d, 0x00, 0x01, 0x86, 0xa0}},
      {-100000, {0x1d, 0xff, 0xfe, 0x79, 0x60}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(encode_dict_integer(c.value)), hex(c.expected)) << c.value;
  EXPECT_THROW(encode_dict_integer(int64_t{1} << 40), std::runtime_error);
}

TEST(CffDictOperand, RealsUseTheShorterSpelling) {
  const struct {
    double value;
    Bytes expected;
  } cases[] = {
      {-2.25, {0x1e, 0xe2, 0xa2, 0x5f}},
      {456.8, {0x1e, 0x45, 0x6a, 0x8f}},
      {0.5, {0x1e, 0xa5, 0xff}},
      {0.001, {0x1e, 0x1c, 0x3f}},
      {-0.0001, {0x1e, 0xe1, 0xc4, 0xff}},
      {1.0 / 2048, {0x1e, 0x48, 0x82, 0x81, 0x25, 0xc1, 0x1f}},  // 48828125E-11
      {0.140541e-3, {0x1e, 0x14, 0x05, 0x41, 0xc9, 0xff}},
      {1e20, {0x1e, 0x1b, 0x20, 0xff}},
      {3.0, {0x8e}},  // integral values are integers
  };
  for (const auto& c : cases) EXPECT_EQ(hex(encode_dict_real(c.value)), hex(c.expected)) << c.value;
  EXPECT_THROW(encode_dict_real(std::nan("")), std::runtime_error);
}

TEST(CffIndex, OffsetSizeGrowsWithTheData) {
  EXPECT_EQ(hex(encode_index({})), "00 00");
  EXPECT_EQ(hex(encode_index({{'a', 'b'}, {}, {'c'}})), "00 03 01 01 03 03 04 61 62 63");
  const struct {
    size_t objectSize;
    Bytes prefix;  // count, offSize, first and last offsets
  } cases[] = {
      {254, {0x00, 0x01, 0x01, 0x01, 0xff}},
      {255, {0x00, 0x01, 0x02, 0x00, 0x01, 0x01, 0x00}},
      {65534, {0x00, 0x01, 0x02, 0x00, 0x01, 0xff, 0xff}},
      {65535, {0x00, 0x01, 0x03, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}},
      {16777215, {0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    const Bytes index = encode_index({Bytes(c.objectSize, 0x55)});
    ASSERT_EQ(index.size(), c.prefix.size() + c.objectSize);
    EXPECT_EQ(hex(Bytes(index.begin(), index.begin() + c.prefix.size())), hex(c.prefix))
        << c.objectSize;
  }
}

TrueTypeGlyph glyph(std::vector<std::vector<GlyphPoint>> contours) {
  return {std::move(contours)};
}

TEST(GlyfEncoding, FlagsAndCoordinates) {
  const struct {
    const char* what;
    TrueTypeGlyph glyph;
    const char* expected;
  } cases[] = {
      {"triangle: short deltas of both signs",
       glyph({{{0, 0, true}, {100, 0, true}, {50, 80, true}}}),
       "00 01 00 00 00 00 00 64 00 50 00 02 00 00 31 33 27 64 32 50"},
      {"equal flags collapse into a repeat",
       glyph({{{0, 0, true}, {10, 0, true}, {20, 0, true}, {30, 0, true}}}),
       "00 01 00 00 00 00 00 1e 00 00 00 03 00 00 31 3b 02 0a 0a 0a"},
      {"long deltas and an off-curve point", glyph({{{0, 0, true}, {1000, -300, false}}}),
       "00 01 00 00 fe d4 03 e8 00 00 00 01 00 00 31 00 03 e8 fe d4"},
      {"short deltas reach 255, -256 is long", glyph({{{255, -255, true}, {-1, 0, true}}}),
       "00 01 ff ff ff 01 00 ff 00 00 00 01 00 00 17 25 ff ff 00 ff ff"},
      {"two contours, first point repeated", glyph({{{5, 5, true}}, {{5, 5, true}, {6, 5, false}}}),
       "00 02 00 05 00 05 00 06 00 05 00 00 00 02 00 00 37 31 32 05 01 05"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(encode_simple_glyph(c.glyph)), c.expected) << c.what;
}

TEST(GlyfEncoding, EmptyGlyphsHaveNoBytes) {
  EXPECT_TRUE(encode_simple_glyph(TrueTypeGlyph{}).empty());
  EXPECT_TRUE(encode_simple_glyph(glyph({{}, {}})).empty());
  const TrueTypeGlyph empty, dot = glyph({{{1, 1, true}}});
  const GlyfResult r = serialize_glyf(GlyfTable{{&empty, &dot, &empty}});
  EXPECT_EQ(r.indexToLocFormat, 0);
  EXPECT_EQ(hex(r.loca), "00 00 00 00 00 0a 00 0a");  // the dot takes 18 bytes, padded to 20
  EXPECT_EQ(r.glyf.size(), 20u);
  EXPECT_EQ(r.maxPoints, 1);
  EXPECT_EQ(r.maxContours, 1);
}

TEST(GlyfEncoding, ValuesOutsideTheFormatAreErrors) {
  const struct {
    TrueTypeGlyph glyph;
    const char* message;
  } cases[] = {
      {glyph({{{40000, 0, true}}}), "glyph x coordinate 40000 is outside the 16-bit range"},
      {glyph({{{0, -32769, true}}}), "glyph y coordinate -32769 is outside the 16-bit range"},
      {glyph({{{-30000, 0, true}, {30000, 0, true}}}), "glyph x delta 60000 is out of range"},
      {glyph({{{0, 30000, true}, {0, -30000, true}}}), "glyph y delta -60000 is out of range"},
      {glyph({std::vector<GlyphPoint>(70000)}), "glyph has 70000 points, more than 65535"},
  };
  for (const auto& c : cases) {
    try {
      encode_simple_glyph(c.glyph);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
    }
  }
}

TEST(GlyfEncoding, LongLocaWhenShortOffsetsCannotReach) {
  // Enough copies of one large glyph to pass 128 KiB of glyf data.
  std::vector<GlyphPoint> contour;
  for (int i = 0; i < 200; ++i) contour.push_back({(i % 2) * 1000, (i / 2) * 300 % 30000, true});
  const TrueTypeGlyph big = glyph({contour});
  const size_t glyphSize = encode_simple_glyph(big).size();
  std::vector<const TrueTypeGlyph*> glyphs(131072 / glyphSize + 2, &big);
  const GlyfResult r = serialize_glyf(GlyfTable{glyphs});
  EXPECT_GT(r.glyf.size(), 131070u);
  EXPECT_EQ(r.indexToLocFormat, 1);
  EXPECT_EQ(r.loca.size(), 4 * (glyphs.size() + 1));
}

TEST(Hmtx, TrailingEqualAdvancesKeepOnlyBearings) {
  const HmtxResult r = serialize_hmtx(HmtxTable{{{500, 0}, {300, 10}, {300, -20}}});
  EXPECT_EQ(r.numberOfHMetrics, 2);
  EXPECT_EQ(hex(r.data), "01 f4 00 00 01 2c 00 0a ff ec");
  EXPECT_EQ(serialize_hmtx(HmtxTable{{{500, 0}}}).numberOfHMetrics, 1);
  EXPECT_THROW(serialize_hmtx(HmtxTable{{{70000, 0}}}), std::runtime_error);
}

TEST(Sfnt, DirectoryChecksumsAndAdjustment) {
  HeadTable head;
  const Bytes headBytes = serialize_head(head);
  ASSERT_EQ(headBytes.size(), 54u);
  const Bytes font = assemble_sfnt(kSfntVersionTrueType,
                                   {{"zzzz", {1, 2, 3}}, {"head", headBytes}, {"OS/2", {9}}});
  auto u32 = [&](size_t at) {
    return uint32_t{font[at]} << 24 | uint32_t{font[at + 1]} << 16 | uint32_t{font[at + 2]} << 8 |
           font[at + 3];
  };
  // numTables 3: searchRange 32, entrySelector 1, rangeShift 16.
  EXPECT_EQ(hex(Bytes(font.begin(), font.begin() + 12)), "00 01 00 00 00 03 00 20 00 01 00 10");
  EXPECT_EQ(std::string(font.begin() + 12, font.begin() + 16), "OS/2");
  EXPECT_EQ(std::string(font.begin() + 28, font.begin() + 32), "head");
  EXPECT_EQ(std::string(font.begin() + 44, font.begin() + 48), "zzzz");
  // Tables follow each other at 4-byte boundaries with no gaps.
  EXPECT_EQ(u32(12 + 8), 60u);
  EXPECT_EQ(u32(28 + 8), 64u);
  EXPECT_EQ(u32(44 + 8), 64u + 56u);
  EXPECT_EQ(font.size(), 64u + 56u + 4u);
  EXPECT_EQ(u32(12 + 4), 0x09000000u);  // OS/2 checksum over the zero-padded byte
  // The whole file sums to the magic value once checkSumAdjustment is set.
  EXPECT_EQ(table_checksum(font.data(), font.size()), 0xB1B0AFBAu);
  EXPECT_THROW(assemble_sfnt(kSfntVersionCFF, {{"head", headBytes}, {"head", headBytes}}),
               std::runtime_error);
}

TEST(Head, FontRevisionFromTheVersionString) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"Version 1.000", 0x00010000},
      {"Version 1.5", 0x00018000},
      {"Version 2.001", 0x00020042},
      {"3.25", 0x00034000},
      {"version 1.000;beta", 0x00010000},
      {"Version abc", 0x00010000},
      {"", 0x00010000},
  };
  for (const auto& c : cases) EXPECT_EQ(font_revision_from_version(c.text), c.expected) << c.text;
  EXPECT_EQ(longdatetime_from_unix(0), 2082844800);
}

TEST(Os2, StyleFromTheSubfamilyName) {
  const struct {
    const char* subfamily;
    int weight, fsSelection, macStyle;
  } cases[] = {
      {"Regular", 400, 0x40, 0},       {"Bold", 700, 0x20, 1},        {"Italic", 400, 0x01, 2},
      {"Bold Italic", 700, 0x21, 3},   {"bold italic", 700, 0x21, 3}, {"Light", 300, 0x40, 0},
      {"Black Oblique", 900, 0x01, 2}, {"Fancy", 400, 0x40, 0},       {"", 400, 0x40, 0},
  };
  for (const auto& c : cases) {
    const StyleFlags f = style_flags_from_subfamily(c.subfamily);
    EXPECT_EQ(f.usWeightClass, c.weight) << c.subfamily;
    EXPECT_EQ(f.fsSelection, c.fsSelection) << c.subfamily;
    EXPECT_EQ(f.macStyle, c.macStyle) << c.subfamily;
  }
}

TEST(Os2, RangesFromCoverage) {
  std::set<uint32_t> latin, cyrillic;
  for (uint32_t c = 'A'; c <= 'Z'; ++c) latin.insert(c);
  for (uint32_t c = 0x410; c <= 0x44F; ++c) cyrillic.insert(c);
  EXPECT_EQ(unicode_ranges(latin), (std::array<uint32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(unicode_ranges(cyrillic), (std::array<uint32_t, 4>{1u << 9, 0, 0, 0}));
  EXPECT_EQ(unicode_ranges({0xE9, 0x20AC}), (std::array<uint32_t, 4>{1u << 1, 1u << 1, 0, 0}));
  EXPECT_EQ(unicode_ranges({0x1F600}), (std::array<uint32_t, 4>{0, 1u << 25, 0, 0}));
  EXPECT_EQ(unicode_ranges({0x1D400}), (std::array<uint32_t, 4>{0, 1u << 25, 1u << 25, 0}));
  EXPECT_EQ(code_page_ranges(latin), (std::array<uint32_t, 2>{1u << 0, 1u << 31}));
  EXPECT_EQ(code_page_ranges(cyrillic), (std::array<uint32_t, 2>{1u << 2, 1u << 17}));
  EXPECT_EQ(code_page_ranges({0x20}), (std::array<uint32_t, 2>{0, 0}));
}

TEST(Name, WindowsAndMacRecords) {
  // "A": a Mac Roman record and a Windows record; the empty string none.
  EXPECT_EQ(hex(serialize_name(NameTable{{{1, "A"}, {0, ""}}})),
            "00 00 00 02 00 1e "
            "00 01 00 00 00 00 00 01 00 01 00 00 "
            "00 03 00 01 04 09 00 01 00 02 00 01 "
            "41 00 41");
  // Cyrillic has no Mac Roman form: Windows only, UTF-16BE; é is Mac Roman 0x8E.
  EXPECT_EQ(hex(serialize_name(NameTable{{{4, "Ж"}, {2, "é"}}})),
            "00 00 00 03 00 2a "
            "00 01 00 00 00 00 00 02 00 01 00 00 "
            "00 03 00 01 04 09 00 02 00 02 00 01 "
            "00 03 00 01 04 09 00 04 00 02 00 03 "
            "8e 00 e9 04 16");
  EXPECT_EQ(to_mac_roman(U"Caf\u00e9 \u2122"), std::optional<std::string>("Caf\x8e \xaa"));
  EXPECT_EQ(to_mac_roman(U"\u0416"), std::nullopt);
  EXPECT_THROW(serialize_name(NameTable{{{1, "\xff"}}}), std::runtime_error);
}

TEST(ByteWriter, CheckedFieldsRefuseToWrap) {
  ByteWriter w;
  EXPECT_THROW(w.u16(65536, "field"), std::runtime_error);
  EXPECT_THROW(w.i16(-32769, "field"), std::runtime_error);
  EXPECT_THROW(w.u8(-1, "field"), std::runtime_error);
  try {
    w.u16(-1, "hhea advanceWidthMax");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "hhea advanceWidthMax -1 is out of range (0 to 65535)");
  }
  EXPECT_EQ(w.size(), 0u);
}

}  // namespace
}  // namespace opentype
