// Fonts built from sheets drawn from a real font: every glyph stands in the
// font where it was drawn relative to its baseline, and the font states the
// heights its letters have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "font_app/build_run/build.h"
#include "printed_build.h"
#include "font_app/compiler/metrics.h"
#include "font_app/svg_parser/bounds.h"
#include "font_app/svg_parser/load.h"
#include "font_reader.h"

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

const std::string kDejaVu = KESTRELLE_FIXTURE_DIR "/sheets/dejavu/";

// Drawn baseline of each English-sheet glyph ("en U+0041 220.00 171.4286").
std::map<char32_t, double> english_truth() {
  std::ifstream in(kDejaVu + "truth");
  std::map<char32_t, double> truth;
  std::string sheet, code;
  double baseline, em;
  while (in >> sheet >> code >> baseline >> em)
    if (sheet == "en")
      truth[static_cast<char32_t>(std::stoul(code.substr(2), nullptr, 16))] = baseline;
  return truth;
}

// The bounds of the contours that draw something: a contour of a lone point
// (DejaVu's u has one) counts for the sheet's bounds but draws no ink.
svg_parser::BBox ink_bounds(const svg_parser::GlyphInfo& g) {
  std::vector<svg_parser::Segment> drawn;
  for (size_t i = 0; i < g.segments.size(); ++i) {
    const bool lone =
        g.segments[i].cmd == 'M' && (i + 1 == g.segments.size() || g.segments[i + 1].cmd == 'M' ||
                                     g.segments[i + 1].cmd == 'Z');
    if (!lone) drawn.push_back(g.segments[i]);
  }
  return svg_parser::bbox_of_segments(drawn);
}

class DrawnHeights : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("kestrelle-heights-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    testing::internal::CaptureStdout();
    sheets_ = svg_parser::load_sheets(kDejaVu + "en.svg", kDejaVu + "ru.svg");
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { fs::remove_all(dir_); }

  font_builder::BuildResult build(const J& config) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto r = testbuild::build_printed(sheets_.glyphs, config, dir_.string());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return r;
  }

  fs::path dir_;
  svg_parser::LoadedSheets sheets_;
};

TEST_F(DrawnHeights, GlyphsStandInTheFontWhereTheyWereDrawn) {
  const J config = {{"family_name", "Drawn"}, {"style_name", "Regular"}};
  const auto result = build(config);
  ASSERT_TRUE(result.errors.empty()) << result.errors[0];
  const auto truth = english_truth();
  font_builder::FontMetrics m = font_builder::metrics_of(settings::read_font_settings(config));
  const double scale = font_builder::compute_scale(sheets_.glyphs, m);
  for (const char* ext : {".otf", ".ttf"}) {
    SCOPED_TRACE(ext);
    const std::string path = (dir_ / (std::string("Drawn-Regular") + ext)).string();
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize(path, &report), 0) << report;
    fontread::Font font(path);
    const double tolerance = 0.005 * font.upm();
    for (const auto& g : sheets_.glyphs) {
      if (g.sheet != 0) continue;
      const double drawn = truth.at(g.unicode_val);
      const auto box = font.exact_box(g.unicode_val);
      const svg_parser::BBox ink = ink_bounds(g);
      EXPECT_NEAR(box[3], (drawn - ink[1]) * scale, tolerance) << g.char_;
      EXPECT_NEAR(box[1], (drawn - ink[3]) * scale, tolerance) << g.char_;
    }
    // The stated heights are the drawn ones; Windows clips nothing.
    const TT_OS2& os2 = *font.os2();
    const auto h = font.exact_box(U'H'), x = font.exact_box(U'x');
    EXPECT_NEAR(os2.sCapHeight, h[3], 1);
    EXPECT_NEAR(os2.sxHeight, x[3], 1);
    long top = 0, bottom = 0;
    for (const auto& g : sheets_.glyphs) {
      const auto b = font.exact_box(g.unicode_val);
      top = std::max(top, b[3]);
      bottom = std::min(bottom, b[1]);
    }
    EXPECT_GE(os2.usWinAscent, top);
    EXPECT_GE(os2.usWinDescent, -bottom);
  }
}

TEST_F(DrawnHeights, ScaleBasisCapitalsGivesCapitalsTheCapHeight) {
  struct Case {
    const char* basis;
    bool capitals_at_cap_height;
  } cases[] = {{"capitals", true}, {"tallest", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis);
    const J config = {{"family_name", c.basis}, {"cap_height", 700}, {"scale_basis", c.basis}};
    ASSERT_TRUE(build(config).errors.empty());
    fontread::Font font((dir_ / (std::string(c.basis) + "-Regular.otf")).string());
    const auto h = font.exact_box(U'H');
    if (c.capitals_at_cap_height) {
      EXPECT_NEAR(h[3], 700, 1);
    } else {
      // The tallest glyph (a parenthesis or an accented capital) reaches 700.
      EXPECT_LT(h[3], 690);
    }
    EXPECT_EQ(font.os2()->sCapHeight, h[3]);
  }
  // A sheet without the capitals that show the height falls back on the tallest glyph.
  svg_parser::GlyphCollection no_capitals;
  for (const auto& g : sheets_.glyphs)
    if (g.char_ != "H" && g.char_ != "I" && g.char_ != "E" && g.char_ != "T" &&
        g.char_ != "\u041D" && g.char_ != "\u041F" && g.char_ != "\u0422")
      no_capitals.add(g);
  font_builder::FontMetrics m;
  EXPECT_DOUBLE_EQ(font_builder::compute_scale(no_capitals, m, font_builder::ScaleBasis::Capitals),
                   font_builder::compute_scale(no_capitals, m));
  EXPECT_THROW(settings::read_font_settings(J{{"scale_basis", "widest"}}).scale_basis_used(),
               std::invalid_argument);
}

}  // namespace
