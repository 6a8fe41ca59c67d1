// Sheets with glyphs a font cannot hold or that unite into many pieces,
// built whole and read back with FreeType.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "font_app/build_run/build.h"
#include "font_app/svg_parser/load.h"
#include "font_reader.h"
#include "printed_build.h"

namespace {

namespace fs = std::filesystem;

std::string star_points(int n, int step, double cx, double cy, double r) {
  std::ostringstream s;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i * step / n;
    s << cx + r * std::sin(a) << ',' << cy - r * std::cos(a) << ' ';
  }
  return s.str();
}

// 'W' is 900,000 units wide and 'K' skewed by nearly 90 degrees: neither advance
// fits a font (K's x reaches 1.7e8). 'S' is an even-odd star of 301 points. Both formats leave W
// and K out with a skip line naming them; A, S and the files are written.
TEST(UnfitGlyphs, LeftOutOfTheFontWhileTheRestIsWritten) {
  const fs::path dir =
      fs::temp_directory_path() / ("kestrelle-unfit-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream en(dir / "en.svg");
    en << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 2000 400'>"
       << "<path id='A' d='M10 300 L60 100 L110 300 Z'/>"
       << "<rect id='W' x='200' y='100' width='900000' height='200'/>"
       << "<path id='K' transform='skewX(89.9999)' d='M300 100h50v200h-50z'/>"
       << "<polygon id='S' fill-rule='evenodd' points='" << star_points(301, 150, 700, 200, 100)
       << "'/></svg>";
    std::ofstream ru(dir / "ru.svg");
    ru << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'/>";
  }
  const auto glyphs = svg_parser::load_glyphs(dir / "en.svg", dir / "ru.svg");
  ASSERT_TRUE(glyphs.contains("W"));
  ASSERT_TRUE(glyphs.contains("K"));
  ASSERT_TRUE(glyphs.contains("S"));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto result =
      testbuild::build_printed(glyphs, {{"family_name", "Unfit"}}, (dir / "out").string());
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();

  EXPECT_TRUE(result.errors.empty()) << out;
  ASSERT_TRUE(result.has_file("otf") && result.has_file("ttf") && result.has_file("woff2")) << out;
  for (const char* format : {"OTF", "TTF"}) {
    EXPECT_NE(out.find(std::string("  ") + format + " skip 'W': advance width "), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("  ") + format + " skip 'K': advance width"), std::string::npos)
        << out;
  }
  for (const char* ext : {".otf", ".ttf"}) {
    const std::string path = (dir / "out" / (std::string("Unfit-Regular") + ext)).string();
    std::string report;
    EXPECT_EQ(fontread::ots_sanitize(path, &report), 0) << path << "\n" << report;
    fontread::Font font(path);
    const auto cmap = font.cmap();
    EXPECT_EQ(cmap.count('W'), 0u) << ext;
    EXPECT_EQ(cmap.count('K'), 0u) << ext;
    EXPECT_EQ(font.num_glyphs(), 4) << ext;  // .notdef, A, S, space
    ASSERT_EQ(cmap.count('A'), 1u) << ext;
    ASSERT_EQ(cmap.count('S'), 1u) << ext;
    // The star loads, with a sane number of contours and none degenerate.
    const int s = font.gid(cmap.at('S'));
    ASSERT_GT(s, 0);
    ASSERT_EQ(FT_Load_Glyph(font.face(), s, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << ext;
    const FT_Outline& o = font.face()->glyph->outline;
    EXPECT_GT(o.n_contours, 0);
    EXPECT_LT(o.n_contours, 1500) << ext;
    for (int c = 0, first = 0; c < o.n_contours; first = o.contours[c++] + 1)
      EXPECT_GE(o.contours[c] - first + 1, 3) << ext << " contour " << c;
  }
  fs::remove_all(dir);
}

// Settings at the ends of their ranges: the letters a format cannot hold
// are left out (a composed or derived letter too, its anchors with it) and
// each format is still written and passes the sanitizer. A CFF width holds
// less than hmtx, so at bearings of 17,000 the OTF leaves out what the TTF
// keeps.
TEST(UnfitGlyphs, ExtremeSettingsStillWriteEveryFormat) {
  const fs::path dir =
      fs::temp_directory_path() / ("kestrelle-extreme-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream en(dir / "en.svg");
    en << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 600 400'>"
       << "<path id='H' d='M10 100h20v200h-20zM70 100h20v200h-20zM30 190h40v20h-40z'/>"
       << "<path id='i' d='M120 180h20v120h-20zM120 140h20v20h-20z'/>"
       << "<path id='e' d='M170 180h80v120h-80z'/>"
       << "<path id='acute' d='M300 140l20 -30h15l-25 30z'/></svg>";
    std::ofstream ru(dir / "ru.svg");
    ru << "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'/>";
  }
  const auto glyphs = svg_parser::load_glyphs(dir / "en.svg", dir / "ru.svg");
  struct Case {
    nlohmann::ordered_json config;
    bool otf_skips_dotless;
  };
  const Case cases[] = {
      {{{"left_bearing", 17000}, {"right_bearing", 17000}}, true},
      {{{"upm", 16}, {"cap_height", 32767}, {"ascender", 32767}, {"descender", -32768}}, false},
      {{{"upm", 16384}, {"cap_height", 32767}, {"x_height", 32767}, {"left_bearing", -32768}},
       false},
  };
  for (const auto& c : cases) {
    nlohmann::ordered_json config = c.config;
    config["family_name"] = "Extreme";
    fs::remove_all(dir / "out");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto result = testbuild::build_printed(glyphs, config, (dir / "out").string());
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.errors.empty()) << config << "\n" << out;
    for (const char* ext : {".otf", ".ttf"}) {
      const std::string path = (dir / "out" / (std::string("Extreme-Regular") + ext)).string();
      ASSERT_TRUE(fs::exists(path)) << config << " " << ext << "\n" << out;
      std::string report;
      EXPECT_EQ(fontread::ots_sanitize(path, &report), 0) << config << " " << path << "\n"
                                                          << report;
    }
    EXPECT_EQ(out.find("OTF skip 'ı'") != std::string::npos, c.otf_skips_dotless) << config << "\n"
                                                                                  << out;
    EXPECT_EQ(out.find("TTF skip 'ı'"), std::string::npos) << config << "\n" << out;
  }
  fs::remove_all(dir);
}

}  // namespace
