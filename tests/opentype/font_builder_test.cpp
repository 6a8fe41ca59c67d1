// Whole fonts from small synthetic glyph sets, checked by ots-sanitize,
// FreeType, fontTools and a WOFF2 round trip; and the builder's errors.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "opentype/font_builder.h"
#include "opentype/woff2.h"

namespace opentype {
namespace {

using test_support::FtFace;
using test_support::T2;
using test_support::TempDir;

enum class Kind { On, Cubic, Quad };
struct Node {
  int x, y;
  Kind kind = Kind::On;
};
using Contour = std::vector<Node>;

struct TestGlyph {
  std::string name;
  std::vector<uint32_t> codePoints;
  int advance = 0, lsb = 0;
  std::vector<Contour> cffContours;  // on-curve and cubic control points
  std::vector<Contour> ttContours;   // on-curve and quadratic control points
};

TestGlyph lines(std::string name, std::vector<uint32_t> cps, int advance, int lsb,
                std::vector<Contour> contours) {
  return {std::move(name), std::move(cps), advance, lsb, contours, contours};
}

// A charstring of rmoveto, rlineto and rrcurveto; contours close implicitly.
Charstring to_charstring(int width, const std::vector<Contour>& contours) {
  T2 t;
  t.n(width);
  int x = 0, y = 0;
  for (const auto& c : contours) {
    t.n(c[0].x - x).n(c[0].y - y).op(21);
    x = c[0].x, y = c[0].y;
    for (size_t i = 1; i < c.size();) {
      if (c[i].kind == Kind::On) {
        t.n(c[i].x - x).n(c[i].y - y).op(5);
        x = c[i].x, y = c[i].y;
        i += 1;
      } else {
        for (int k = 0; k < 3; ++k) {
          t.n(c[i + k].x - x).n(c[i + k].y - y);
          x = c[i + k].x, y = c[i + k].y;
        }
        t.op(8);
        i += 3;
      }
    }
  }
  t.op(14);
  return t;
}

TrueTypeGlyph to_truetype(const std::vector<Contour>& contours) {
  TrueTypeGlyph g;
  for (const auto& c : contours) {
    g.contours.emplace_back();
    for (const auto& n : c) g.contours.back().push_back({n.x, n.y, n.kind == Kind::On});
  }
  return g;
}

std::vector<TestGlyph> base_glyphs() {
  return {
      lines(".notdef", {}, 500, 0,  // as the font compiler records it: lsb 0, box from x=40
            {{{40, -220}, {460, -220}, {460, 780}, {40, 780}},
             {{75, -145}, {75, 705}, {425, 705}, {425, -145}}}),
      lines("space", {0x20}, 300, 0, {}),
  };
}

std::vector<TestGlyph> few_glyphs() {
  auto g = base_glyphs();
  g.push_back(lines("uni0041", {0x41, 0x61}, 640, 40, {{{40, 0}, {320, 700}, {600, 0}}}));
  TestGlyph o{"uni004F", {0x4F}, 700, 50, {}, {}};
  // A bowl of four cubic arcs joined by short lines.
  o.cffContours = {{{350, 0},
                    {543, 0, Kind::Cubic},
                    {650, 157, Kind::Cubic},
                    {650, 350},
                    {650, 360},
                    {650, 543, Kind::Cubic},
                    {543, 700, Kind::Cubic},
                    {350, 700},
                    {50, 700},
                    {50, 0}}};
  o.ttContours = {{{350, 0},
                   {650, 0, Kind::Quad},
                   {650, 350},
                   {650, 700, Kind::Quad},
                   {350, 700},
                   {50, 700, Kind::Quad},
                   {50, 350},
                   {50, 0, Kind::Quad}}};
  g.push_back(o);
  g.push_back(lines("uni0416", {0x416, 0x436}, 900, -10,
                    {{{-10, 0}, {890, 0}, {890, 1200}}, {{100, -300}, {200, -300}, {150, -250}}}));
  g.push_back(lines("u1F600", {0x1F600}, 1000, 100, {{{100, 0}, {900, 0}, {500, 800}}}));
  return g;
}

std::vector<TestGlyph> many_glyphs(int count) {
  auto g = base_glyphs();
  for (int i = 0; i < count - 2; ++i) {
    const uint32_t cp = 0x4E00 + static_cast<uint32_t>(i);
    const int w = 300 + i % 500;
    g.push_back(lines(fmt::format("uni{:04X}", cp), {cp}, w + 80, 40,
                      {{{40, 0}, {40 + w, 0}, {40 + w / 2, 600 + i % 100}}}));
  }
  return g;
}

NameStrings names_for(const std::string& style) {
  return {{0, ""},
          {1, "Test Sans"},
          {2, style},
          {3, "1.002;TestSans-" + style},
          {4, "Test Sans " + style},
          {5, "Version 1.002"},
          {6, "TestSans-" + style},
          {8, ""},
          {9, "Дизайнер"}};
}

std::vector<uint8_t> build_font(Flavor flavor, const std::vector<TestGlyph>& glyphs,
                                const std::string& style = "Regular", int upm = 1000,
                                const MarkPositioning& marks = {}) {
  FontBuilder fb(flavor, upm);
  std::string psStyle = style;
  psStyle.erase(std::remove(psStyle.begin(), psStyle.end(), ' '), psStyle.end());
  std::vector<std::string> order;
  CharacterMap cmap;
  std::map<std::string, HorizontalMetric> metrics;
  for (const auto& g : glyphs) {
    order.push_back(g.name);
    for (uint32_t cp : g.codePoints) cmap[cp] = g.name;
    metrics[g.name] = {g.advance, g.lsb};
  }
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(cmap);
  if (flavor == Flavor::CFF) {
    std::map<std::string, Charstring> charstrings;
    for (const auto& g : glyphs) charstrings[g.name] = to_charstring(g.advance, g.cffContours);
    fb.setupCFF({"TestSans-" + psStyle, "Test Sans " + style, "Test Sans", style, ""}, charstrings,
                {0, 0});
  } else {
    std::map<std::string, TrueTypeGlyph> outlines;
    for (const auto& g : glyphs) outlines[g.name] = to_truetype(g.ttContours);
    fb.setupGlyf(outlines);
  }
  fb.setupHorizontalMetrics(metrics);
  fb.setupHorizontalHeader(780, -220);
  fb.setupNameTable(names_for(style));
  fb.setupOS2({780, -220, 0, 780, 220, 500, 700, 0});
  fb.setupPost();
  if (!marks.empty()) fb.setupMarks(marks);
  fb.setupHead(upm);
  return fb.build();
}

void expect_ots_passes(const std::string& path) {
  const auto r = test_support::run_command({"ots-sanitize", path});
  EXPECT_EQ(r.status, 0) << "ots-sanitize " << path << ":\n" << r.output;
}

// fontTools parses every table and reports what we check against.
nlohmann::json read_with_fonttools(const std::string& path) {
  static const char* script = R"(
import sys, json, math
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
f = TTFont(sys.argv[1])
for tag in f.keys():
    f[tag]
box = None
for n in f.getGlyphOrder():
    bounds = None
    if 'glyf' in f:
        g = f['glyf'][n]
        g.recalcBounds(f['glyf'])
        if g.numberOfContours:
            bounds = (g.xMin, g.yMin, g.xMax, g.yMax)
    else:
        p = BoundsPen(None)
        f['CFF '].cff.topDictIndex[0].CharStrings[n].draw(p)
        bounds = p.bounds
    if bounds:
        b = [math.floor(bounds[0]), math.floor(bounds[1]), math.ceil(bounds[2]), math.ceil(bounds[3])]
        box = b if box is None else [min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]), max(box[3], b[3])]
os2 = f['OS/2']; head = f['head']; hhea = f['hhea']
print(json.dumps({
  'tables': sorted(f.keys()),
  'glyphOrder': f.getGlyphOrder(),
  'cmap': {str(k): v for k, v in f.getBestCmap().items()},
  'cmapSubtables': sorted([[t.platformID, t.platEncID, t.format] for t in f['cmap'].tables]),
  'hmtx': {k: list(v) for k, v in f['hmtx'].metrics.items()},
  'head': [head.xMin, head.yMin, head.xMax, head.yMax, head.macStyle, head.fontRevision, head.indexToLocFormat, head.flags],
  'outlineBox': box,
  'hhea': [hhea.ascent, hhea.descent, hhea.lineGap, hhea.advanceWidthMax, hhea.minLeftSideBearing, hhea.minRightSideBearing, hhea.xMaxExtent, hhea.numberOfHMetrics],
  'maxp': [f['maxp'].tableVersion, f['maxp'].numGlyphs],
  'os2': [os2.version, os2.usWeightClass, os2.fsSelection, os2.xAvgCharWidth, os2.usFirstCharIndex, os2.usLastCharIndex,
          os2.ulUnicodeRange1, os2.ulUnicodeRange2, os2.ulCodePageRange1, os2.ulCodePageRange2,
          os2.sTypoAscender, os2.sTypoDescender, os2.usWinAscent, os2.usWinDescent, os2.sxHeight, os2.sCapHeight],
  'post': f['post'].formatType,
  'names': sorted([[r.platformID, r.nameID, r.toUnicode()] for r in f['name'].names]),
}))
)";
  const auto r = test_support::run_command({"/usr/bin/python3", "-c", script, path});
  if (r.status != 0) {
    ADD_FAILURE() << "fontTools cannot read " << path << ":\n" << r.output;
    return {};
  }
  return nlohmann::json::parse(r.output);
}

// The tables of an sfnt by tag.
std::map<std::string, std::vector<uint8_t>> sfnt_tables(const std::vector<uint8_t>& font) {
  auto u32 = [&](size_t at) {
    return uint32_t{font.at(at)} << 24 | uint32_t{font.at(at + 1)} << 16 |
           uint32_t{font.at(at + 2)} << 8 | font.at(at + 3);
  };
  std::map<std::string, std::vector<uint8_t>> tables;
  const int count = font.at(4) << 8 | font.at(5);
  for (int i = 0; i < count; ++i) {
    const size_t entry = 12 + 16 * static_cast<size_t>(i);
    const size_t offset = u32(entry + 8), length = u32(entry + 12);
    tables[std::string(font.begin() + entry, font.begin() + entry + 4)] =
        std::vector<uint8_t>(font.begin() + offset, font.begin() + offset + length);
  }
  return tables;
}

class WholeFont : public testing::TestWithParam<Flavor> {
 protected:
  Flavor flavor() const { return GetParam(); }
  std::string extension() const { return flavor() == Flavor::CFF ? ".otf" : ".ttf"; }
  TempDir dir_;
};

TEST_P(WholeFont, NotdefAndSpaceOnly) {
  const auto glyphs = base_glyphs();
  const std::string path = dir_.file("empty" + extension());
  test_support::write_bytes(path, build_font(flavor(), glyphs));
  expect_ots_passes(path);

  FtFace face(test_support::read_bytes(path));
  EXPECT_EQ(face.num_glyphs(), 2);
  EXPECT_EQ(face.glyph_index(0x20), 1u);
  EXPECT_EQ(face.glyph_index(0x41), 0u);
  EXPECT_EQ(face.advance(0), 500);
  EXPECT_EQ(face.advance(1), 300);
  EXPECT_TRUE(face.outline(1).empty());
  EXPECT_EQ(face.outline(0).size(), 2u);

  const auto info = read_with_fonttools(path);
  EXPECT_EQ(info["glyphOrder"], nlohmann::json({".notdef", "space"}));
  EXPECT_EQ(info["cmap"], nlohmann::json({{"32", "space"}}));
  EXPECT_EQ(info["cmapSubtables"], nlohmann::json({{0, 3, 4}, {3, 1, 4}}));
  EXPECT_EQ(info["outlineBox"], nlohmann::json({40, -220, 460, 780}));
  EXPECT_EQ(info["head"][0], 40);
  EXPECT_EQ(info["head"][3], 780);
}

TEST_P(WholeFont, LinesCurvesAndAGlyphBeyondTheBmp) {
  const auto glyphs = few_glyphs();
  const std::string path = dir_.file("few" + extension());
  const auto bytes = build_font(flavor(), glyphs);
  test_support::write_bytes(path, bytes);
  expect_ots_passes(path);

  FtFace face(bytes);
  ASSERT_EQ(face.num_glyphs(), static_cast<long>(glyphs.size()));
  for (size_t gid = 0; gid < glyphs.size(); ++gid) {
    const auto& g = glyphs[gid];
    for (uint32_t cp : g.codePoints) EXPECT_EQ(face.glyph_index(cp), gid) << g.name;
    EXPECT_EQ(face.advance(static_cast<unsigned>(gid)), g.advance) << g.name;
    const auto& contours = flavor() == Flavor::CFF ? g.cffContours : g.ttContours;
    // FreeType places a TrueType outline by its hmtx left side bearing: it
    // moves the glyph so that xMin lands on the lsb (.notdef: lsb 0, box
    // drawn from x=40). CFF outlines stay where drawn.
    long shift = 0;
    if (flavor() == Flavor::TrueType && !contours.empty()) {
      int xMin = contours[0][0].x;
      for (const auto& c : contours)
        for (const auto& n : c) xMin = std::min(xMin, n.x);
      shift = g.lsb - xMin;
    }
    std::vector<std::vector<FtFace::Point>> expected;
    for (const auto& c : contours) {
      expected.emplace_back();
      for (const auto& n : c) expected.back().push_back({n.x + shift, n.y, n.kind == Kind::On});
    }
    EXPECT_EQ(face.outline(static_cast<unsigned>(gid)), expected) << g.name;
  }

  const auto info = read_with_fonttools(path);
  const bool cff = flavor() == Flavor::CFF;
  EXPECT_EQ(info["tables"],
            cff ? nlohmann::json({"CFF ", "GlyphOrder", "OS/2", "cmap", "head", "hhea", "hmtx",
                                  "maxp", "name", "post"})
                : nlohmann::json({"GlyphOrder", "OS/2", "cmap", "gasp", "glyf", "head", "hhea",
                                  "hmtx", "loca", "maxp", "name", "post"}));
  EXPECT_EQ(info["cmap"]["97"], "uni0041");
  EXPECT_EQ(info["cmap"]["128512"], "u1F600");
  EXPECT_EQ(info["cmapSubtables"], nlohmann::json({{0, 3, 4}, {0, 4, 12}, {3, 1, 4}, {3, 10, 12}}));
  // head's box is the union of the exact outline bounds; hhea's extents
  // follow from it and hmtx.
  const nlohmann::json box = info["outlineBox"];
  EXPECT_EQ(box, nlohmann::json({-10, -300, 900, 1200}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info["head"][i], box[i]);
  EXPECT_EQ(info["head"][4], 0);                                   // macStyle
  EXPECT_NEAR(info["head"][5].get<double>(), 1.002, 1.0 / 65536);  // fontRevision
  EXPECT_EQ(info["head"][6], 0);                                   // short loca
  EXPECT_EQ(info["head"][7], 3);  // outlines stay where drawn, lsb or not
  // advanceWidthMax 1000; min lsb -10 (Ж); min rsb: Ж 900 - (-10) - 900 = 10;
  // max extent: .notdef 40 + 420, O 50 + 600, Ж -10 + 900, U+1F600 100 + 800.
  EXPECT_EQ(info["hhea"], nlohmann::json({780, -220, 0, 1000, -10, 10, 900, 6}));
  EXPECT_EQ(info["maxp"], nlohmann::json({cff ? 0x5000 : 0x10000, 6}));
  EXPECT_EQ(info["post"], cff ? 3.0 : 2.0);
  // xAvgCharWidth: (500 + 300 + 640 + 700 + 900 + 1000) / 6 = 673.3.
  // usWinAscent/usWinDescent cover the outlines (1200 and -300), not only the
  // 780/220 asked for, or Windows would clip them.
  EXPECT_EQ(info["os2"], nlohmann::json({4, 400, 0x40, 673, 0x20, 0xFFFF, (1u << 0) | (1u << 9),
                                         1u << 25, (1u << 0) | (1u << 2), (1u << 17) | (1u << 31),
                                         780, -220, 1200, 300, 500, 700}));
  const auto names = info["names"].get<std::vector<nlohmann::json>>();
  for (const auto& expected :
       {nlohmann::json({1, 1, "Test Sans"}), nlohmann::json({3, 1, "Test Sans"}),
        nlohmann::json({3, 9, "Дизайнер"}), nlohmann::json({1, 5, "Version 1.002"})})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  for (const auto& n : info["names"]) {
    EXPECT_NE(n[2], "") << n;                   // empty strings get no record
    EXPECT_FALSE(n[0] == 1 && n[1] == 9) << n;  // Cyrillic has no Mac Roman record
  }
}

TEST_P(WholeFont, StyleNamesSetWeightAndStyleBits) {
  const struct {
    const char* style;
    int weight, fsSelection, macStyle;
  } cases[] = {{"Bold", 700, 0x20, 1}, {"Italic", 400, 0x01, 2}, {"Bold Italic", 700, 0x21, 3}};
  for (const auto& c : cases) {
    const std::string path = dir_.file(std::string(c.style) + extension());
    test_support::write_bytes(path, build_font(flavor(), base_glyphs(), c.style));
    const auto info = read_with_fonttools(path);
    EXPECT_EQ(info["os2"][1], c.weight) << c.style;
    EXPECT_EQ(info["os2"][2], c.fsSelection) << c.style;
    EXPECT_EQ(info["head"][4], c.macStyle) << c.style;
  }
}

TEST_P(WholeFont, FiveThousandGlyphs) {
  const auto glyphs = many_glyphs(5000);
  const std::string path = dir_.file("many" + extension());
  const auto bytes = build_font(flavor(), glyphs, "Regular", 2048);
  test_support::write_bytes(path, bytes);
  expect_ots_passes(path);

  FtFace face(bytes);
  ASSERT_EQ(face.num_glyphs(), 5000);
  EXPECT_EQ(face.face()->units_per_EM, 2048);
  for (unsigned gid : {2u, 3u, 777u, 2500u, 4999u}) {
    const auto& g = glyphs[gid];
    EXPECT_EQ(face.glyph_index(g.codePoints[0]), gid);
    EXPECT_EQ(face.advance(gid), g.advance);
    const auto outline = face.outline(gid);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0][2].x, g.cffContours[0][2].x);
    EXPECT_EQ(outline[0][2].y, g.cffContours[0][2].y);
  }
  const auto info = read_with_fonttools(path);
  EXPECT_EQ(info["glyphOrder"].size(), 5000u);
  EXPECT_EQ(info["cmap"].size(), 4999u);
}

// The second glyph's offset from the first one's origin, as HarfBuzz
// shapes the two code points with the font's default features.
std::pair<int, int> attached_offset(const std::vector<uint8_t>& font, uint32_t base,
                                    uint32_t mark) {
  hb_blob_t* blob =
      hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb = hb_font_create(face);
  hb_buffer_t* buf = hb_buffer_create();
  const uint32_t text[] = {base, mark};
  hb_buffer_add_utf32(buf, text, 2, 0, 2);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(hb, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::pair<int, int> out{-99999, -99999};
  if (n == 2) out = {pos[0].x_advance + pos[1].x_offset, pos[1].y_offset};
  hb_buffer_destroy(buf);
  hb_font_destroy(hb);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

TEST_P(WholeFont, MarksOnMoreBasesThanOneSubtableHolds) {
  // 1,180 bases with 20 marks, every anchor its own: some 190 KB of
  // mark-to-base, split over several subtables reached through extension
  // lookups.
  auto glyphs = many_glyphs(1200);
  MarkPositioning marks;
  for (int k = 0; k < 20; ++k) {
    const std::string name = fmt::format("mark{}", k);
    glyphs.push_back(lines(name, {0x0300u + static_cast<uint32_t>(k)}, 0, -100,
                           {{{-100, 0}, {100, 0}, {0, 100 + k}}}));
    marks.marks.push_back(name);
  }
  auto anchor = [](size_t gid, int k) { return AnchorPoint{static_cast<int>(gid % 700), 600 + k}; };
  for (size_t gid = 2; gid < 1200; ++gid)
    for (int k = 0; k < 20; ++k)
      marks.bases[glyphs[gid].name][fmt::format("mark{}", k)] = anchor(gid, k * 37 + gid / 700);
  const std::string path = dir_.file("marks" + extension());
  const auto bytes = build_font(flavor(), glyphs, "Regular", 1000, marks);
  test_support::write_bytes(path, bytes);
  expect_ots_passes(path);

  // The mark lookup: an extension lookup of mark-to-base subtables.
  const auto gpos = sfnt_tables(bytes).at("GPOS");
  auto u16 = [&](size_t at) { return gpos.at(at) << 8 | gpos.at(at + 1); };
  const size_t list = u16(8);
  ASSERT_EQ(u16(list), 1);  // no kerning: the mark lookup alone
  const size_t lookup = list + u16(list + 2);
  EXPECT_EQ(u16(lookup), 9);
  EXPECT_GE(u16(lookup + 4), 3);
  EXPECT_EQ(u16(lookup + u16(lookup + 6) + 2), 4);

  // Bases at the start, the middle and the end of the coverage.
  for (size_t gid : {2u, 600u, 1199u})
    for (int k : {0, 19}) {
      const auto want = anchor(gid, k * 37 + static_cast<int>(gid / 700));
      const uint32_t cp = glyphs[gid].codePoints[0];
      EXPECT_EQ(attached_offset(bytes, cp, 0x0300u + static_cast<uint32_t>(k)),
                std::make_pair(want.x, want.y))
          << "glyph " << gid << " mark " << k;
    }
}

TEST_P(WholeFont, Woff2DecodesBackToTheSameFont) {
  for (const auto& glyphs : {few_glyphs(), many_glyphs(5000)}) {
    const auto bytes = build_font(flavor(), glyphs);
    const std::string sfntPath = dir_.file("font" + extension());
    const std::string woffPath = dir_.file("font.woff2");
    test_support::write_bytes(sfntPath, bytes);
    convert_ttf_file_to_woff2(sfntPath, woffPath);
    const auto woff = test_support::read_bytes(woffPath);
    ASSERT_GE(woff.size(), 48u);
    EXPECT_EQ(std::string(woff.begin(), woff.begin() + 4), "wOF2");
    EXPECT_LT(woff.size(), bytes.size());

    const std::string copy = dir_.file("round.woff2");
    std::filesystem::copy_file(woffPath, copy, std::filesystem::copy_options::overwrite_existing);
    const auto r = test_support::run_command({"woff2_decompress", copy});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string decoded = dir_.file("round.ttf");
    expect_ots_passes(decoded);
    // Every table comes back unchanged: the normaliser of the encoder had
    // nothing to change. Only head differs: checkSumAdjustment (the decoder
    // lays glyf and loca out side by side) and flags bit 11, which marks a
    // font that went through WOFF2.
    auto ours = sfnt_tables(bytes);
    auto back = sfnt_tables(test_support::read_bytes(decoded));
    ASSERT_EQ(ours.size(), back.size());
    for (auto& [tag, data] : ours) {
      auto& other = back[tag];
      if (tag == "head") {
        ASSERT_EQ(other.size(), 54u);
        std::fill(data.begin() + 8, data.begin() + 12, 0);
        std::fill(other.begin() + 8, other.begin() + 12, 0);
        EXPECT_EQ(other[16] & 0x08, 0x08);
        other[16] &= ~0x08;
      }
      EXPECT_TRUE(data == other) << "table " << tag << ", " << glyphs.size() << " glyphs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Flavors, WholeFont, testing::Values(Flavor::CFF, Flavor::TrueType),
                         [](const auto& info) {
                           return info.param == Flavor::CFF ? std::string("CFF")
                                                            : std::string("TrueType");
                         });

}  // namespace
}  // namespace opentype
