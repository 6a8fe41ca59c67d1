// Suggested spacing and kerning: hand-worked values on small shapes, and on
// sheets drawn from DejaVu Sans the ink gaps come out closer to the real
// font's than with the uniform bearings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "font_app/build_run/build.h"
#include "font_app/spacing/kerning_suggestion.h"
#include "font_app/spacing/spacing_suggestion.h"
#include "font_app/svg_parser/load.h"
#include "ink_gaps.h"
#include "printed_build.h"
#include "test_glyphs.h"

namespace {

font_builder::MeasuredFont measure_with(const svg_parser::GlyphCollection& glyphs,
                                        const nlohmann::ordered_json& config) {
  return font_builder::measure_font(glyphs, settings::read_font_settings(config));
}

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using namespace font_builder;
using testglyphs::box;
using testglyphs::glyph;

// An O: an octagon 100 wide and 140 tall on baseline 150.
svg_parser::GlyphInfo octagon(const std::string& ch, double x0) {
  std::string p = "M " + std::to_string(x0 + 30) + " 10 L " + std::to_string(x0 + 70) + " 10 L " +
                  std::to_string(x0 + 100) + " 50 L " + std::to_string(x0 + 100) + " 110 L " +
                  std::to_string(x0 + 70) + " 150 L " + std::to_string(x0 + 30) + " 150 L " +
                  std::to_string(x0) + " 110 L " + std::to_string(x0) + " 50 Z";
  return glyph(ch, p, 150);
}

// Capitals 140 SVG units tall on baseline 150 (uniform scale 5, capital
// height 700), small letters 100 tall (x-height 500).
svg_parser::GlyphCollection shapes() {
  return testglyphs::collection({
      box("H", 0, 10, 100, 150, 150),
      octagon("O", 200),
      glyph("A", "M 410 150 L 450 10 L 490 150 Z", 150),
      glyph("V", "M 610 10 L 690 10 L 650 150 Z", 150),
      box("x", 800, 50, 860, 150, 150),
      box("n", 900, 50, 960, 150, 150),
      octagon("o", 1000),
  });
}

const SpacingSuggestion* find(const std::vector<SpacingSuggestion>& v, const std::string& ch) {
  for (const auto& s : v)
    if (s.ch == ch) return &s;
  return nullptr;
}

TEST(SpacingSuggestion, StraightSidesGetTheReferenceAndRoundOrSlantedSidesLess) {
  const auto glyphs = shapes();
  const MeasuredFont font = measure_with(glyphs, J::object());
  ASSERT_EQ(font.cap_height, 700);
  ASSERT_EQ(font.x_height, 500);
  const auto s = suggest_spacing(font, SpacingParams{});
  ASSERT_EQ(s.size(), 7u);
  // A straight side holds no white: the reference, 0.12 and 0.10 of the
  // capital height, less the global bearing of 40.
  const struct {
    const char* ch;
    int lsb_delta, rsb_delta;
  } straight[] = {{"H", 44, 44}, {"x", 30, 30}, {"n", 30, 30}};
  for (const auto& c : straight) {
    const auto* g = find(s, c.ch);
    ASSERT_TRUE(g) << c.ch;
    EXPECT_EQ(g->lsb_delta, c.lsb_delta) << c.ch;
    EXPECT_EQ(g->rsb_delta, c.rsb_delta) << c.ch;
  }
  // The octagon's sides hold white near the top and bottom; at most the
  // depth (0.2 x-height) deep, so its bearings lie between.
  for (const char* ch : {"O", "o"}) {
    const auto* g = find(s, ch);
    const double ref = std::string(ch) == "O" ? 84 : 70;
    EXPECT_LT(g->lsb, ref - 5) << ch;
    EXPECT_GT(g->lsb, ref - 75) << ch;
    EXPECT_NEAR(g->lsb, g->rsb, 1) << ch;
  }
  // A's slanted sides hold more white than the octagon's.
  EXPECT_LT(find(s, "A")->lsb, find(s, "O")->lsb);
  EXPECT_LT(find(s, "V")->rsb, find(s, "O")->rsb);

  SpacingParams only;
  only.only = U"Hn";
  only.spacing = 1.5;
  const auto some = suggest_spacing(font, only);
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(find(some, "H")->lsb_delta, 86);  // 0.12 * 1.5 * 700 - 40
  EXPECT_EQ(find(some, "n")->rsb_delta, 65);  // 0.10 * 1.5 * 700 - 40

  // The stored deltas are relative to the global bearings and take the x
  // shift out: the ink lands where the suggestion puts it.
  const MeasuredFont shifted = measure_with(
      glyphs, J{{"left_bearing", 10}, {"glyph_transforms", {{"H", {{"x_shift", 2}}}}}});
  const auto* h = find(suggest_spacing(shifted, SpacingParams{}), "H");
  EXPECT_EQ(h->lsb_delta, 84 - 10 - 10);
  EXPECT_EQ(h->rsb_delta, 84 - 40 + 10);
}

// The references follow the white between the stems of H and n (Н and п
// when the Latin letters are not drawn), plus half a stem. The H: stems 20
// wide and a counter of 60 (font units 100 and 300) with a crossbar laid
// over both stems; the n: stems 15 wide, a counter of 30 (75 and 150) and a
// flat arch.
TEST(SpacingSuggestion, ReferencesFollowTheCountersOfHAndN) {
  const std::string h_path =
      "M 0 150 L 20 150 L 20 10 L 0 10 Z M 80 150 L 100 150 L 100 10 L 80 10 Z "
      "M 10 90 L 90 90 L 90 70 L 10 70 Z";
  const std::string n_path =
      "M 200 150 L 215 150 L 215 60 L 245 60 L 245 150 L 260 150 L 260 50 L 200 50 Z";
  for (const auto& [cap, small] : {std::pair{"H", "n"}, std::pair{"\u041D", "\u043F"}}) {
    const auto glyphs = testglyphs::collection(
        {glyph(cap, h_path, 150), glyph(small, n_path, 150), box("x", 300, 50, 360, 150, 150)});
    const MeasuredFont font = measure_with(glyphs, J::object());
    ASSERT_EQ(font.cap_height, 700) << cap;
    ASSERT_EQ(font.x_height, 500) << cap;
    EXPECT_NEAR(font.capital_counter.counter, 300, 0.5) << cap;
    EXPECT_NEAR(font.capital_counter.stem, 100, 0.5) << cap;
    EXPECT_NEAR(font.small_counter.counter, 150, 0.5) << cap;
    EXPECT_NEAR(font.small_counter.stem, 75, 0.5) << cap;
    // A straight stem gets the reference: 0.225 * (300 + 50) and
    // 0.26 * (150 + 37.5), less the global bearing of 40; the x takes the
    // n's reference.
    SpacingParams looser;
    looser.spacing = 1.5;
    for (const auto& p : {SpacingParams{}, looser}) {
      const auto s = suggest_spacing(font, p);
      EXPECT_NEAR(find(s, cap)->lsb, 78.75 * p.spacing, 0.01) << cap;
      EXPECT_NEAR(find(s, cap)->rsb, 78.75 * p.spacing, 0.01) << cap;
      EXPECT_NEAR(find(s, "x")->lsb, 48.75 * p.spacing, 0.01) << cap;
    }
    EXPECT_EQ(find(suggest_spacing(font, SpacingParams{}), cap)->lsb_delta, 39) << cap;
  }
  // Without two stems (a solid H, an n without its counter) the references
  // are the fractions of the capital height: see the test above.
}

// An italic face is measured along the slant of its stems. Here the H's
// stems lean 0.25 across per unit up (35 over 140 SVG units), 20 wide with a
// counter of 60, and the I is one such stem. Sheared upright, a stem's side
// holds no white: its left side gets the reference, 0.225 * (300 + 50) =
// 78.75, and its right side the reference less the 0.25 * 700 = 175 its top
// leans out over the bounds' edge, so neighbours keep the gap all the way up.
TEST(SpacingSuggestion, SlantedStemsAreMeasuredAlongTheirSlant) {
  const auto glyphs = testglyphs::collection({
      glyph("H",
            "M 0 150 L 20 150 L 55 10 L 35 10 Z M 80 150 L 100 150 L 135 10 L 115 10 Z "
            "M 30 90 L 105 90 L 105 70 L 30 70 Z",
            150),
      glyph("I", "M 200 150 L 220 150 L 255 10 L 235 10 Z", 150),
  });
  const MeasuredFont font = measure_with(glyphs, J::object());
  ASSERT_EQ(font.cap_height, 700);
  EXPECT_NEAR(font.capital_counter.counter, 300, 0.5);
  EXPECT_NEAR(font.slant, 0.25, 0.001);
  const auto s = suggest_spacing(font, SpacingParams{});
  for (const char* ch : {"H", "I"}) {
    EXPECT_NEAR(find(s, ch)->lsb, 78.75, 0.5) << ch;
    EXPECT_NEAR(find(s, ch)->rsb, 78.75 - 175, 0.5) << ch;
  }
}

// The spacing the kerning cases below are set with: fixed here, so that a
// change of the spacing's defaults leaves them as worked out.
SpacingParams kerning_fixture_spacing() {
  SpacingParams p;
  p.depth = 0.15;
  p.slope = 0.5;
  return p;
}

TEST(KerningSuggestion, SlantsThatFitTogetherCloseUpAndStraightPairsStay) {
  const auto glyphs = shapes();
  J config = J::object();
  for (const auto& s : suggest_spacing(measure_with(glyphs, config), kerning_fixture_spacing()))
    config["glyph_transforms"][s.ch] = {{"lsb_delta", s.lsb_delta}, {"rsb_delta", s.rsb_delta}};
  const MeasuredFont font = measure_with(glyphs, config);
  const auto k = suggest_kerning(font, {U"AV", U"HH", U"Av", U"VA", U"HO", U"ZZ"}, KerningParams{});
  // Av reaches the glyphs of AV (v is not drawn) and is measured once.
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(pair_key(k[0].left, k[0].right), "AV");
  EXPECT_EQ(pair_key(k[1].left, k[1].right), "VA");
  for (const auto& e : k) {
    EXPECT_LE(e.value, -0.03 * 700);
    EXPECT_GE(e.value, -0.20 * 700);
  }
  // The kern is 0.8 of the way to where the pair's gap comes to the
  // references' (HH HO OH OO) times the openness 1.15, and no more than half
  // the closing room: the slants of A and V lie 40 SVG units (200 font
  // units) apart on every line.
  const KerningParams p;
  const MeasuredGlyph &a = *font.find(U'A'), &v = *font.find(U'V');
  EXPECT_NEAR(closing_room(font, a, v, p), 200, 3);
  double target = 0;
  for (auto [a, b] : {std::pair{U'H', U'H'}, {U'H', U'O'}, {U'O', U'H'}, {U'O', U'O'}})
    target += 1.15 * optical_gap(font, *font.find(a), *font.find(b), 0, p) / 4;
  double lo = -400, hi = 0;
  while (hi - lo > 0.1)
    ((optical_gap(font, a, v, (lo + hi) / 2, p) < target) ? lo : hi) = (lo + hi) / 2;
  const double expected = std::max({0.8 * lo, -0.5 * closing_room(font, a, v, p), -0.20 * 700});
  EXPECT_NEAR(k[0].value, expected, 1);
}

// T's arm reaches over the shoulder of O but meets H's stem at its top: TO
// closes up, TH stays however open the white under the arm makes it look.
TEST(KerningSuggestion, OnlyShapesThatFitIntoEachOtherAreKerned) {
  const auto glyphs = testglyphs::collection({
      box("H", 0, 10, 100, 150, 150),
      octagon("O", 200),
      glyph("T", "M 400 10 L 500 10 L 500 16 L 400 16 Z M 440 16 L 460 16 L 460 150 L 440 150 Z",
            150),
  });
  J config = J::object();
  for (const auto& s : suggest_spacing(measure_with(glyphs, config), kerning_fixture_spacing()))
    config["glyph_transforms"][s.ch] = {{"lsb_delta", s.lsb_delta}, {"rsb_delta", s.rsb_delta}};
  const MeasuredFont font = measure_with(glyphs, config);
  const KerningParams p;
  const MeasuredGlyph &t = *font.find(U'T'), &h = *font.find(U'H'), &o = *font.find(U'O');
  EXPECT_EQ(closing_room(font, t, h, p), 0);
  EXPECT_EQ(closing_room(font, h, o, p), 0);
  EXPECT_GT(closing_room(font, t, o, p), 100);
  // TH looks more open than the references (HH HO OH OO) times the
  // openness: the white under the arm.
  double target = 0;
  for (auto [a, b] : {std::pair{U'H', U'H'}, {U'H', U'O'}, {U'O', U'H'}, {U'O', U'O'}})
    target += 1.15 * optical_gap(font, *font.find(a), *font.find(b), 0, p) / 4;
  EXPECT_GT(optical_gap(font, t, h, 0, p), target + 20);
  const auto k = suggest_kerning(font, {U"TH", U"HT", U"TO", U"OT", U"HO"}, p);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(pair_key(k[0].left, k[0].right), "TO");
  EXPECT_EQ(pair_key(k[1].left, k[1].right), "OT");
}

// A small letter with a serif at its top left (y) beside T: the serif's
// lines stand flush with the letter's extreme, so over all lines the room is
// only the 30 SVG units (150 font units) from T's stem to its arm's end.
// Without the top band (0.15 of the x-height, 75 font units, deeper than the
// 3-unit serif) the letter's stem stands back 8 more (40): 190.
TEST(KerningSuggestion, ASerifAtTheXHeightSlipsUnderTheArm) {
  const auto glyphs = testglyphs::collection({
      box("H", 0, 10, 100, 150, 150),
      octagon("O", 200),
      box("n", 900, 50, 960, 150, 150),
      octagon("o", 1000),
      glyph("T", "M 400 10 L 490 10 L 490 16 L 400 16 Z M 440 16 L 460 16 L 460 150 L 440 150 Z",
            150),
      glyph("y", "M 600 50 L 616 50 L 616 53 L 600 53 Z M 608 53 L 616 53 L 616 150 L 608 150 Z",
            150),
  });
  const MeasuredFont font = measure_with(glyphs, J::object());
  ASSERT_EQ(font.x_height, 500);
  const MeasuredGlyph &t = *font.find(U'T'), &y = *font.find(U'y');
  KerningParams whole;
  whole.tuck = 0;
  EXPECT_NEAR(closing_room(font, t, y, whole), 150, 3);
  EXPECT_NEAR(closing_room(font, t, y, KerningParams{}), 190, 3);
  // Capitals side by side keep every line.
  EXPECT_EQ(closing_room(font, t, *font.find(U'H'), KerningParams{}), 0);
}

// In an italic face the sides of two slanted stems stand back nowhere along
// the slant: HH has no room to close, upright or leaning.
TEST(KerningSuggestion, SlantedStemsLeaveNoRoomToClose) {
  const auto glyphs = testglyphs::collection({
      glyph("H",
            "M 0 150 L 20 150 L 55 10 L 35 10 Z M 80 150 L 100 150 L 135 10 L 115 10 Z "
            "M 30 90 L 105 90 L 105 70 L 30 70 Z",
            150),
  });
  const MeasuredFont font = measure_with(glyphs, J::object());
  ASSERT_NEAR(font.slant, 0.25, 0.001);
  const MeasuredGlyph& h = *font.find(U'H');
  EXPECT_NEAR(closing_room(font, h, h, KerningParams{}), 0, 1);
  EXPECT_TRUE(suggest_kerning(font, {U"HH"}, KerningParams{}).empty());
}

TEST(KerningSuggestion, PairsOfTheSampleText) {
  EXPECT_EQ(pairs_of_text(U"To  be, TT\nTo"),
            (std::vector<std::u32string>{U"To", U"be", U"e,", U"TT"}));
}

// Builds the TTF of `config` from the sheets and measures its gaps against
// the real font.
class DejaVuSheets : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path dir = fs::path(KESTRELLE_TEST_SOURCE_DIR) / "tests/fixtures/sheets/dejavu";
    testing::internal::CaptureStdout();
    glyphs_ =
        new svg_parser::GlyphCollection(svg_parser::load_glyphs(dir / "en.svg", dir / "ru.svg"));
    testing::internal::GetCapturedStdout();
  }
  static void TearDownTestSuite() { delete glyphs_; }

  inkgaps::Comparison measure(const J& config) {
    const fs::path out =
        fs::temp_directory_path() / ("kestrelle-suggest-" + std::to_string(getpid()));
    testing::internal::CaptureStdout();
    auto result = testbuild::build_printed(*glyphs_, config, out.string());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.errors.empty());
    inkgaps::GapMeter ours((out / "Vantor-Regular.ttf").string());
    inkgaps::GapMeter real(kRealFont);
    auto c = inkgaps::compare(ours, real);
    fs::remove_all(out);
    return c;
  }

  static constexpr const char* kRealFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static svg_parser::GlyphCollection* glyphs_;
};
svg_parser::GlyphCollection* DejaVuSheets::glyphs_ = nullptr;

TEST_F(DejaVuSheets, SuggestionsBringTheInkGapsCloserToTheRealFont) {
  if (!fs::exists(kRealFont)) GTEST_SKIP() << kRealFont << " missing (fonts-dejavu-core)";
  const J plain = J::object();
  J spaced = plain;
  for (const auto& s : suggest_spacing(measure_with(*glyphs_, plain), SpacingParams{}))
    spaced["glyph_transforms"][s.ch] = {{"lsb_delta", s.lsb_delta}, {"rsb_delta", s.rsb_delta}};
  J kerned = spaced;
  kerned["kerning"] = J::object();
  for (const auto& e :
       suggest_kerning(measure_with(*glyphs_, spaced), critical_pairs(), KerningParams{}))
    kerned["kerning"][pair_key(e.left, e.right)] = e.value;

  const auto u = measure(plain), s = measure(spaced), k = measure(kerned);
  std::printf(
      "mean |ink gap - DejaVu Sans|, units at capital height 700 (pangram / critical)\n"
      "  uniform %.1f / %.1f\n  spacing %.1f / %.1f\n  kerning %.1f / %.1f\n",
      u.ordinary, u.critical, s.ordinary, s.critical, k.ordinary, k.critical);
  EXPECT_GT(u.ordinary_pairs, 100);
  EXPECT_GT(u.critical_pairs, 40);
  EXPECT_LT(s.ordinary, u.ordinary * 0.8);
  EXPECT_LT(s.critical, u.critical * 0.8);
  EXPECT_LT(k.critical, s.critical * 0.8);
  EXPECT_LT(k.ordinary, u.ordinary * 0.8);
}

}  // namespace
