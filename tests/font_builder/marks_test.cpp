// Accented letters composed from drawn marks: the placement of each kind of
// mark, dotless i, a drawn letter winning, TTF composites against the CFF
// outlines, the mark feature as HarfBuzz applies it, and sheets without
// marks left as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "font_app/build_run/build.h"
#include "font_app/svg_parser/marks.h"
#include "font_app/svg_parser/sheet.h"
#include "font_reader.h"
#include "printed_build.h"
#include "shaping.h"
#include "test_glyphs.h"
#include "util/utf8.h"

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testglyphs::box;
using testglyphs::glyph;

// Baseline 150; x-height 50 and capitals 70 SVG units: with scale_basis
// "capitals" one SVG unit is 10 font units, and every glyph starts at the
// left bearing 40.
svg_parser::GlyphCollection marks_sheet() {
  svg_parser::GlyphCollection c;
  for (const char* ch : {"x", "e", "a", "s", "n"}) c.add(box(ch, 0, 100, 40, 150, 150));
  // c, squared and open at the right: bars 420..500 and 0..80, a stem 40..120.
  c.add(glyph("c", "M 0 100 L 40 100 L 40 108 L 8 108 L 8 142 L 40 142 L 40 150 L 0 150 Z", 150));
  c.add(box("E", 0, 80, 40, 150, 150));
  c.add(box("H", 0, 80, 40, 150, 150));
  c.add(box("d", 0, 75, 40, 150, 150));  // ascender 750
  // i: a stem 160..200 to the x-height with a flag 40..160 at its top left
  // (470..500), and a dot from 580 to 650.
  c.add(glyph("i",
              "M 0 100 L 16 100 L 16 150 L 12 150 L 12 103 L 0 103 Z "
              "M 12 92 L 16 92 L 16 85 L 12 85 Z",
              150));
  c.add(box("\u00B4", 0, 88, 10, 95, 150));   // acute: 550..620, 50 over the x-height
  c.add(box("\u02C7", 0, 88, 10, 95, 150));   // caron
  c.add(box("\u00B8", 0, 150, 6, 160, 150));  // cedilla: 0..-100
  c.add(box("\u02DB", 0, 150, 6, 162, 150));  // ogonek
  c.add(box(",", 0, 140, 6, 155, 150));       // comma: 100..-50
  c.add(box("\u2019", 0, 70, 4, 80, 150));    // right quote: 700..800
  c.add(box("\u00F3", 0, 85, 40, 150, 150));  // ó drawn: it wins
  return c;
}

J marks_config() {
  return J{{"family_name", "Mark Test"},
           {"scale_basis", "capitals"},
           {"mark_offsets", {{"\u0105", {{"x", 5}, {"y", -7}}}}}};
}

class MarkFonts : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("kestrelle-marks-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  font_builder::BuildResult build(const svg_parser::GlyphCollection& glyphs, const J& config) {
    testing::internal::CaptureStdout();
    auto r = testbuild::build_printed(glyphs, config, dir_.string());
    testing::internal::GetCapturedStdout();
    return r;
  }
  fs::path dir_;
};

std::string file(const font_builder::BuildResult& r, const std::string& kind) {
  for (const auto& [k, path] : r.files)
    if (k == kind) return path;
  return {};
}

struct Component {
  std::string glyph;
  int dx, dy;
};

// The components of a composite TrueType glyph, as FreeType reads them.
std::vector<Component> components(const fontread::Font& font, const std::string& name) {
  std::vector<Component> out;
  if (FT_Load_Glyph(font.face(), font.gid(name), FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0)
    return out;
  FT_GlyphSlot slot = font.face()->glyph;
  if (slot->format != FT_GLYPH_FORMAT_COMPOSITE) return out;
  for (FT_UInt i = 0; i < slot->num_subglyphs; ++i) {
    FT_Int index, arg1, arg2;
    FT_UInt flags;
    FT_Matrix m;
    FT_Get_SubGlyph_Info(slot, i, &index, &flags, &arg1, &arg2, &m);
    out.push_back({font.glyph_name(index), arg1, arg2});
  }
  return out;
}

TEST(MarkIds, WordsAndDottedVariants) {
  using svg_parser::id_to_char;
  const auto cap = [](size_t kind, svg_parser::MarkVariant v) {
    return util::encode_utf8(svg_parser::mark_variant_code_point(kind, v));
  };
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"acute", "\u00B4"},
      {"Hungarumlaut", "\u02DD"},
      {"hookabove", "\u0309"},
      {"tilde", "~"},  // the punctuation word keeps its character
      {"smalltilde", "\u02DC"},
      {"acute.cap", cap(1, svg_parser::MarkVariant::Cap)},
      {"\u00B4.CAP", cap(1, svg_parser::MarkVariant::Cap)},
      {"tilde.cap", cap(3, svg_parser::MarkVariant::Cap)},
      {"caron.alt", cap(11, svg_parser::MarkVariant::Alt)},
      {"acute.alt", std::nullopt},
      {"a.cap", std::nullopt},
      {".cap", std::nullopt},
      {"acute.cap_000001", cap(1, svg_parser::MarkVariant::Cap)},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(id_to_char(id), want) << id;
  EXPECT_EQ(svg_parser::mark_variant_name(
                svg_parser::mark_variant_code_point(11, svg_parser::MarkVariant::Alt)),
            "caron.alt");
}

TEST_F(MarkFonts, EachKindOfMarkIsPlacedAndTheFontsPass) {
  auto r = build(marks_sheet(), marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  const std::string otf = file(r, "otf"), ttf = file(r, "ttf"), woff2 = file(r, "woff2");
  for (const auto& p : {otf, ttf, woff2}) {
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize(p, &report), 0) << p << "\n" << report;
  }
  fontread::Font tt(ttf), cff(otf);
  const auto cmap = tt.cmap();

  // Letter -> its base and each mark's offset in font units.
  struct Case {
    char32_t letter;
    std::vector<Component> want;
  };
  const std::vector<Case> table = {
      // Acute over e: its middle over the ink of e's top, as drawn above x.
      {U'\u00E9', {{"e", 0, 0}, {"uni00B4", 150, 0}}},
      // Over c, whose middle band is only its stem, over its top zone alone.
      {U'\u0107', {{"c", 0, 0}, {"uni00B4", 150, 0}}},
      // Over the capital: cap height - x-height less 35 % of the 50 gap.
      {U'\u00C9', {{"uni0045", 0, 0}, {"uni00B4", 150, 182}}},
      // Cedilla under the middle, ogonek at the right foot, as drawn.
      {U'\u00E7', {{"c", 0, 0}, {"uni00B8", 170, 0}}},
      {U'\u0105', {{"a", 0, 0}, {"uni02DB", 345, -7}}},  // moved by mark_offsets
      // Comma below hung 50 under the baseline.
      {U'\u0219', {{"s", 0, 0}, {"comma", 170, -150}}},
      {U'\u0146', {{"n", 0, 0}, {"comma", 170, -150}}},
      // ď: the right quote right of the stem, at the height it is drawn.
      {U'\u010F', {{"d", 0, 0}, {"uni2019", 430, 0}}},
      // í: the dotless i, derived from i; its flag pulls the acute half its
      // way from the stem's middle (180) towards the top zone's (120).
      {U'\u00ED', {{"uni0131", 0, 0}, {"uni00B4", 60, 0}}},
  };
  for (const auto& c : table) {
    const std::string name = cmap.at(c.letter);
    const auto got = components(tt, name);
    ASSERT_EQ(got.size(), c.want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].glyph, c.want[i].glyph) << name << " part " << i;
      EXPECT_NEAR(got[i].dx, c.want[i].dx, 1) << name << " part " << i;
      EXPECT_NEAR(got[i].dy, c.want[i].dy, 1) << name << " part " << i;
    }
    // The CFF letter is the same outline, merged.
    auto a = cff.contours(name), b = tt.contours(name);
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_LE(fontread::max_distance(a[i], b[i]), 1.5);
  }
  // The derived ı is mapped, one contour; i keeps its dot; ó is as drawn.
  EXPECT_EQ(cmap.at(U'\u0131'), "uni0131");
  EXPECT_EQ(tt.contours("uni0131").size(), 1u);
  EXPECT_EQ(tt.contours("i").size(), 2u);
  EXPECT_EQ(cmap.at(U'\u00F3'), "uni00F3");
  EXPECT_TRUE(components(tt, "uni00F3").empty());
  // Composed letters keep their base's advance.
  EXPECT_EQ(tt.hmtx().at("uni00E9").advance, tt.hmtx().at("e").advance);
  EXPECT_EQ(cff.hmtx().at("uni00C9").advance, cff.hmtx().at("uni0045").advance);
}

TEST_F(MarkFonts, AMarkDrawnAboveTheOthersComesDownToTheirLine) {
  // Five marks above: acute and caron 550..620, dieresis 550..600, macron
  // 560..580 and a breve drawn far up, 880..950. Their line sits near the
  // lowest middles (15 % up their order: 570, 575, 585, 585, 915 give 573).
  auto sheet = marks_sheet();
  sheet.add(box("\u00A8", 0, 90, 10, 95, 150));
  sheet.add(box("\u00AF", 0, 92, 10, 94, 150));
  sheet.add(box("\u02D8", 0, 55, 10, 62, 150));
  auto r = build(sheet, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  fontread::Font five(file(r, "ttf"));
  const auto breve = components(five, five.cmap().at(U'\u0103'));  // ă
  ASSERT_EQ(breve.size(), 2u);
  EXPECT_NEAR(breve[1].dy, 573 - 915, 1);
  EXPECT_NEAR(components(five, five.cmap().at(U'\u00E9'))[1].dy, 573 - 585, 1);  // é
  EXPECT_NEAR(components(five, five.cmap().at(U'\u0101'))[1].dy, 0, 1);          // ā stays
  // A circumflex drawn tall (550..700) instead of the breve counts by its
  // lower part as tall as three quarters of the marks (70): 585, not its
  // middle 625. The line stays 573; it comes down 12, not 52.
  svg_parser::GlyphCollection tall;
  for (const auto& g : sheet)
    if (g.unicode_val != U'\u02D8') tall.add(g);
  tall.add(box("\u02C6", 0, 80, 10, 95, 150));
  fs::remove_all(dir_);
  r = build(tall, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  fontread::Font tall_font(file(r, "ttf"));
  EXPECT_NEAR(components(tall_font, tall_font.cmap().at(U'\u00EA'))[1].dy, 573 - 585, 1);  // ê
  // Four marks tell no line: the breve stays as drawn.
  svg_parser::GlyphCollection four;
  for (const auto& g : sheet)
    if (g.unicode_val != U'\u00AF') four.add(g);
  fs::remove_all(dir_);
  r = build(four, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  fontread::Font drawn(file(r, "ttf"));
  EXPECT_NEAR(components(drawn, drawn.cmap().at(U'\u0103'))[1].dy, 0, 1);
}

TEST_F(MarkFonts, CombiningMarksShapeOverTheirBase) {
  auto r = build(marks_sheet(), marks_config());
  ASSERT_TRUE(r.errors.empty());
  for (const char* kind : {"otf", "ttf", "woff2"}) {
    fontread::Font font(file(r, kind));
    // Typed precomposed: the composed letter.
    auto pre = fontread::shape(font, "\u00E9");
    ASSERT_EQ(pre.size(), 1u) << kind;
    EXPECT_EQ(pre[0].name, "uni00E9") << kind;
    // e + U+0301: HarfBuzz composes it to é.
    auto seq = fontread::shape(font, "e\u0301");
    ASSERT_EQ(seq.size(), 1u) << kind;
    EXPECT_EQ(seq[0].name, "uni00E9") << kind;
    // x has no precomposed letter: the mark attaches with its middle over
    // the middle of x (240), and takes no room.
    auto x = fontread::shape(font, "x\u0301");
    ASSERT_EQ(x.size(), 2u) << kind;
    EXPECT_EQ(x[1].name, "uni0301") << kind;
    EXPECT_EQ(x[1].x_advance, 0) << kind;
    EXPECT_NEAR(x[1].x_offset + x[0].x_advance, 240, 1) << kind;  // offset from the pen after x
  }
  fontread::Font tt(file(r, "ttf"));
  EXPECT_TRUE(tt.has_table(FT_MAKE_TAG('G', 'D', 'E', 'F')));
}

// A parallelogram leaning right by `slope` (x gained per unit up), from
// x0..x1 at its bottom; SVG y points down.
svg_parser::GlyphInfo leaning(const std::string& ch, double x0, double x1, double top,
                              double bottom, double slope, const std::string& extra = "") {
  const double shift = slope * (bottom - top);
  std::ostringstream p;
  p << "M " << x0 << ' ' << bottom << " L " << x1 << ' ' << bottom << " L " << x1 + shift << ' '
    << top << " L " << x0 + shift << ' ' << top << " Z" << extra;
  return glyph(ch, p.str(), 150);
}

TEST_F(MarkFonts, AnEarIsNoAscenderAndTheDotHangsByAPartOfTheXHeight) {
  // g: a body 40..440 down to -250 with an ear 400..560 rising 80 over the
  // x-height 500 (under 0.3 of it, narrower than half of g). The acute
  // stays as drawn over the x-height and centres on the body's middle band
  // (240), not on the top zone the ear widens (40..560). The dot above
  // (580..620) hangs 0.16 of the x-height (80) under the baseline, under e.
  auto sheet = marks_sheet();
  sheet.add(
      glyph("g", "M 0 100 L 40 100 L 40 175 L 0 175 Z M 36 92 L 52 92 L 52 100 L 36 100 Z", 150));
  sheet.add(box("\u02D9", 0, 88, 4, 92, 150));
  sheet.add(box("\u02DA", 0, 88, 10, 95, 150));  // ring 550..620
  sheet.add(box("A", 0, 80, 40, 150, 150));
  auto r = build(sheet, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  fontread::Font tt(file(r, "ttf"));
  const std::vector<std::pair<char32_t, Component>> table = {
      // Å: the ring rests on the capital's top (700), without its gap.
      {U'\u00C5', {"uni02DA", 240 - 90, 700 - 550}},
      {U'\u01F5', {"uni00B4", 240 - 90, 0}},     // ǵ: acute's middle 90
      {U'\u1EB9', {"uni02D9", 240 - 60, -700}},  // ẹ: dot's middle 60, top -80
      // ģ: the turned comma (-100..-40 across, -100..50 up) centres over
      // the body too, not over the top zone the ear's foot widens
      // (40..560); its foot 75 over the x-height.
      {U'\u0123', {"comma", 240 + 70, 575 + 100}},
  };
  for (const auto& [letter, want] : table) {
    const auto got = components(tt, tt.cmap().at(letter));
    ASSERT_EQ(got.size(), 2u) << util::encode_utf8(letter);
    EXPECT_EQ(got[1].glyph, want.glyph);
    EXPECT_NEAR(got[1].dx, want.dx, 1) << util::encode_utf8(letter);
    EXPECT_NEAR(got[1].dy, want.dy, 1) << util::encode_utf8(letter);
  }
}

TEST_F(MarkFonts, TheDotBelowGoesUnderTheBodyOrBesideADescender) {
  // The dot above (40 wide, 580..620) hangs below, its top 80 under the
  // baseline, its middle 60. Letters 400 wide from 40 unless told:
  //  u: a foot serif 440..540 in the bottom zone; its middle band
  //     (40..440) is as wide as three quarters of the zone (40..540):
  //     the dot goes under the band's middle 240, not the zone's 290.
  //  t: a stem 40..140 up to 600 with a hook 140..340 at its foot; the
  //     band is a stem far narrower than the zone: under the zone, 190.
  //  y: a body over a descender 40..140 down to -250; the dot (middle
  //     -100) stands beside it, halfway from its right edge (140) to the
  //     right of the top zone (440): 290.
  auto sheet = marks_sheet();
  sheet.add(box("\u02D9", 0, 88, 4, 92, 150));
  sheet.add(glyph("u", "M 0 100 L 40 100 L 40 145 L 50 145 L 50 150 L 0 150 Z", 150));
  sheet.add(glyph("t", "M 0 90 L 10 90 L 10 145 L 30 145 L 30 150 L 0 150 Z", 150));
  sheet.add(glyph("y", "M 0 100 L 40 100 L 40 150 L 10 150 L 10 175 L 0 175 Z", 150));
  auto r = build(sheet, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  fontread::Font tt(file(r, "ttf"));
  const std::vector<std::pair<char32_t, int>> table = {
      {U'\u1EE5', 240}, {U'\u1E6D', 190}, {U'\u1EF5', 290}};  // ụ ṭ ỵ
  for (const auto& [letter, middle] : table) {
    const auto got = components(tt, tt.cmap().at(letter));
    ASSERT_EQ(got.size(), 2u) << util::encode_utf8(letter);
    EXPECT_EQ(got[1].glyph, "uni02D9");
    EXPECT_NEAR(got[1].dx, middle - 60, 1) << util::encode_utf8(letter);
    EXPECT_NEAR(got[1].dy, -700, 1) << util::encode_utf8(letter);
  }
}

TEST_F(MarkFonts, SlantedDrawingsPlaceTheCaronByItsPointAndTheDotBelowByTheBody) {
  // Everything leans 0.2 (I measures it). Caron and macron are the same
  // parallelogram, 150 font units tall; u is a with an exit stroke at its
  // foot reaching 200 further right in the bottom zone.
  const double s = 0.2;
  svg_parser::GlyphCollection c;
  for (const char* ch : {"H", "E", "I"}) c.add(leaning(ch, 0, 40, 80, 150, s));
  for (const char* ch : {"x", "a"}) c.add(leaning(ch, 0, 40, 100, 150, s));
  c.add(leaning("u", 0, 40, 100, 150, s, " M 30 150 L 60 150 L 60 146 L 30 146 Z"));
  c.add(leaning("ˇ", 0, 10, 80, 95, s));
  c.add(leaning("¯", 0, 10, 80, 95, s));
  c.add(box("˙", 0, 88, 4, 92, 150));  // dot above, hung below for the dot below
  c.add(leaning("d", 0, 40, 75, 150, s));
  c.add(leaning("\u2019", 0, 4, 60, 80, s));  // right quote 700..900, 40 wide at its foot
  auto r = build(c, J{{"family_name", "Slant Test"}, {"scale_basis", "capitals"}});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  fontread::Font tt(file(r, "ttf"));
  const auto part = [&](char32_t letter) {
    const auto got = components(tt, tt.cmap().at(letter));
    return got.size() == 2 ? got[1] : Component{"", -9999, -9999};
  };
  // The caron's point (where the slant through its middle meets its foot)
  // stands where the macron's middle does: 0.5 * 0.2 * 150 further right.
  EXPECT_NEAR(part(U'\u01CE').dx - part(U'\u0101').dx, 15, 1);  // ǎ, ā
  EXPECT_NEAR(part(U'\u01CE').dy, part(U'\u0101').dy, 1);
  // The dot below goes under the body, not the foot its exit stroke widens.
  EXPECT_NEAR(part(U'\u1EE5').dx, part(U'\u1EA1').dx, 1);  // ụ, ạ
  // ď: the quote's left edge (its foot, 40) 30 right of d's stem: the
  // top zone's right end (590), taken at the zone's middle (700), carried
  // up the slant to a quarter up the quote (750): 600.
  EXPECT_NEAR(part(U'\u010F').dx, 600 + 30 - 40, 1);
  EXPECT_NEAR(part(U'\u010F').dy, 0, 1);
}

TEST_F(MarkFonts, AMarkAboveStacksOnTheMarkAboveBeforeIt) {
  // Acute and caron drawn 550..620, dieresis 550..600 and macron 560..580,
  // each centred on x 40..140 over the x-height 500.
  auto sheet = marks_sheet();
  sheet.add(box("\u00A8", 0, 90, 10, 95, 150));
  sheet.add(box("\u00AF", 0, 92, 10, 94, 150));
  auto r = build(sheet, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  for (const char* kind : {"otf", "ttf", "woff2"}) {
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize(file(r, kind), &report), 0) << kind << "\n" << report;
    fontread::Font font(file(r, kind));
    // Neither sequence has a precomposed letter: the first mark attaches
    // to the base, the second to the first, above it and centred on it.
    struct Case {
      std::string text, first, second;
      int first_top, second_bottom;  // as drawn
    };
    for (const Case& c : {Case{"x\u0301\u030C", "uni0301", "uni030C", 620, 550},
                          Case{"c\u0308\u0304", "uni0308", "uni0304", 600, 560}}) {
      auto g = fontread::shape(font, c.text);
      ASSERT_EQ(g.size(), 3u) << kind << " " << c.text;
      EXPECT_EQ(g[1].name, c.first) << kind;
      EXPECT_EQ(g[2].name, c.second) << kind;
      EXPECT_NEAR(g[2].x_offset, g[1].x_offset, 1) << kind << " " << c.text;
      EXPECT_GT(c.second_bottom + g[2].y_offset, c.first_top + g[1].y_offset)
          << kind << " " << c.text;
      EXPECT_EQ(g[2].x_advance, 0) << kind;
    }
    // A mark below after a mark above stays under the base.
    auto below = fontread::shape(font, "x\u0301\u0327");
    ASSERT_EQ(below.size(), 3u) << kind;
    EXPECT_LE(below[2].y_offset, 0) << kind;
  }
}

struct Ink {
  double xmin = 1e9, ymin = 1e9, xmax = -1e9, ymax = -1e9;
  double mid() const { return (xmin + xmax) / 2; }
};

Ink ink_of(const fontread::Font& font, const std::string& glyph) {
  Ink b;
  for (const auto& c : font.contours(glyph))
    for (const auto& p : c) {
      b.xmin = std::min(b.xmin, p.x), b.xmax = std::max(b.xmax, p.x);
      b.ymin = std::min(b.ymin, p.y), b.ymax = std::max(b.ymax, p.y);
    }
  return b;
}

// A mark shaped after a letter: where its ink lands from the letter's
// origin, or nothing when HarfBuzz did not give the two glyphs.
std::optional<Ink> mark_after(const fontread::Font& font, const std::string& text,
                              const std::string& letter, const std::string& mark) {
  auto g = fontread::shape(font, text);
  if (g.size() != 2 || g[0].name != letter || g[1].name != mark) return std::nullopt;
  Ink m = ink_of(font, mark);
  const double dx = g[0].x_advance + g[1].x_offset, dy = g[1].y_offset;
  return Ink{m.xmin + dx, m.ymin + dy, m.xmax + dx, m.ymax + dy};
}

TEST_F(MarkFonts, AMarkAfterAnAccentedLetterStacksOnItsMarks) {
  // Dieresis 550..600 and macron 560..580 drawn; o and an ô drawn with its
  // circumflex apart (600..640, over the middle of o).
  auto sheet = marks_sheet();
  sheet.add(box("\u00A8", 0, 90, 10, 95, 150));
  sheet.add(box("\u00AF", 0, 92, 10, 94, 150));
  sheet.add(box("o", 0, 100, 40, 150, 150));
  sheet.add(glyph("\u00F4", "M 0 150 L 40 150 L 40 100 L 0 100 Z M 10 90 L 30 90 L 30 86 L 10 86 Z",
                  150));
  auto r = build(sheet, marks_config());
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  struct Case {
    const char* text;
    const char* letter;  // what HarfBuzz composes the letter to
    const char* mark;
    bool above;
    bool centred;  // on the letter's marks (the ogonek hangs at the right)
  };
  const Case cases[] = {
      {"e\u0308\u0304", "uni00EB", "uni0304", true, true},  // ë composed, then the macron
      {"\u00EB\u0304", "uni00EB", "uni0304", true, true},
      {"\u00F4\u0304", "uni00F4", "uni0304", true, true},    // on a drawn letter
      {"\u00E7\u0328", "uni00E7", "uni0328", false, false},  // under the cedilla
  };
  for (const char* kind : {"otf", "ttf", "woff2"}) {
    fontread::Font font(file(r, kind));
    for (const auto& c : cases) {
      const auto m = mark_after(font, c.text, c.letter, c.mark);
      ASSERT_TRUE(m) << kind << " " << c.text;
      const Ink letter = ink_of(font, c.letter);
      // Clear of the letter's ink by a gap, not flung away from it.
      const double gap = c.above ? m->ymin - letter.ymax : letter.ymin - m->ymax;
      EXPECT_GE(gap, 10) << kind << " " << c.text;
      EXPECT_LE(gap, 60) << kind << " " << c.text;
      if (c.centred) EXPECT_NEAR(m->mid(), letter.mid(), 2) << kind << " " << c.text;
    }
    // A mark below a letter with marks above only sits as under its base.
    const auto under_e = mark_after(font, "\u00F4\u0327", "uni00F4", "uni0327");
    const auto under_plain = mark_after(font, "x\u0327", "x", "uni0327");
    ASSERT_TRUE(under_e && under_plain) << kind;
    EXPECT_NEAR(under_e->ymax, under_plain->ymax, 1) << kind;
  }
}

// Every letter of both alphabets a box of its own width and height, every
// mark drawn: every letter composable is composed.
svg_parser::GlyphCollection full_sheet() {
  svg_parser::GlyphCollection c;
  std::vector<std::pair<char32_t, bool>> letters;  // letter, capital
  for (char32_t ch = U'a'; ch <= U'z'; ++ch) letters.emplace_back(ch, false);
  for (char32_t ch = U'A'; ch <= U'Z'; ++ch) letters.emplace_back(ch, true);
  for (char32_t ch = 0x430; ch <= 0x44F; ++ch) letters.emplace_back(ch, false);
  for (char32_t ch = 0x410; ch <= 0x42F; ++ch) letters.emplace_back(ch, true);
  letters.emplace_back(U'\u0456', false);
  double grow = 0;
  for (auto [ch, capital] : letters) {
    c.add(box(util::encode_utf8(ch), 0, (capital ? 80 : 100) - grow / 3, 20 + grow, 150, 150));
    grow += 1;
  }
  double up = 0;
  for (const char* m : {"`", "\u00B4", "\u02C6", "\u02DC", "\u00AF", "\u02D8", "\u02D9", "\u00A8",
                        "\u0309", "\u02DA", "\u02DD", "\u02C7"}) {
    c.add(box(m, 0, 88 - up / 2, 6 + up, 95 + up / 2, 150));
    up += 1;
  }
  c.add(box("\u031B", 0, 98, 5, 102, 150));   // horn
  c.add(box("\u0323", 0, 153, 5, 158, 150));  // dot below
  c.add(box("\u00B8", 0, 150, 6, 160, 150));  // cedilla
  c.add(box("\u02DB", 0, 150, 7, 162, 150));  // ogonek
  c.add(box(",", 0, 140, 6, 155, 150));
  return c;
}

TEST_F(MarkFonts, EveryComposedLetterTakesMarksOverItsOwn) {
  auto r = build(full_sheet(), J{{"family_name", "Full Marks"}, {"scale_basis", "capitals"}});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  for (const char* kind : {"otf", "ttf", "woff2"}) {
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize(file(r, kind), &report), 0) << kind << "\n" << report;
    fontread::Font font(file(r, kind));
    const auto cmap = font.cmap();
    EXPECT_GT(cmap.size(), 600u) << kind;
    // Composed letters early and late in the glyph order (ä, Ӱ, ẍ, ỗ)
    // take a mark over their own.
    for (char32_t letter : {U'\u00E4', U'\u04F0', U'\u1E8D', U'\u1ED7'}) {
      const std::string name = cmap.at(letter);
      const auto m = mark_after(font, util::encode_utf8(letter) + "\u0301", name, "uni0301");
      ASSERT_TRUE(m) << kind << " " << name;
      const Ink ink = ink_of(font, name);
      EXPECT_GT(m->ymin, ink.ymax) << kind << " " << name;
      EXPECT_NEAR(m->mid(), ink.mid(), 2) << kind << " " << name;
    }
  }
}

TEST_F(MarkFonts, SheetsWithoutMarksGetNothingNew) {
  auto sheet = marks_sheet();
  svg_parser::GlyphCollection plain;
  size_t drawn = 0;
  for (const auto& g : sheet)
    if (!svg_parser::mark_kind_of(g.unicode_val)) plain.add(g), ++drawn;
  auto r = build(plain, marks_config());
  ASSERT_TRUE(r.errors.empty());
  for (const char* kind : {"otf", "ttf"}) {
    fontread::Font font(file(r, kind));
    EXPECT_EQ(font.num_glyphs(), static_cast<int>(drawn) + 2) << kind;  // .notdef, space
    EXPECT_FALSE(font.has_table(FT_MAKE_TAG('G', 'D', 'E', 'F'))) << kind;
    EXPECT_FALSE(font.cmap().count(U'\u0219')) << kind;  // the comma alone composes nothing
  }
}

}  // namespace
