// Whole builds of small glyph collections: the three files are checked with
// ots-sanitize and read back with FreeType.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "font_app/build_run/build.h"
#include "font_reader.h"
#include "printed_build.h"
#include "shaping.h"
#include FT_TYPE1_TABLES_H
#include "test_glyphs.h"

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testglyphs::box;
using testglyphs::glyph;

// A ring of four cubics around (cx, cy), clockwise on the sheet when
// `outer`, the other way round otherwise.
std::string ring(double cx, double cy, double r, bool outer) {
  // Handle length that makes each cubic follow a quarter circle closely: a radius of 40 gives
  // about 22.09.
  double k = 0.5523 * r;
  std::ostringstream p;
  if (outer) {
    p << "M " << cx + r << ' ' << cy << " C " << cx + r << ' ' << cy - k << ' ' << cx + k << ' '
      << cy - r << ' ' << cx << ' ' << cy - r << " C " << cx - k << ' ' << cy - r << ' ' << cx - r
      << ' ' << cy - k << ' ' << cx - r << ' ' << cy << " C " << cx - r << ' ' << cy + k << ' '
      << cx - k << ' ' << cy + r << ' ' << cx << ' ' << cy + r << " C " << cx + k << ' ' << cy + r
      << ' ' << cx + r << ' ' << cy + k << ' ' << cx + r << ' ' << cy << " Z";
  } else {
    // The same points as above in reverse order, so a ring and its hole wind in opposite
    // directions.
    p << "M " << cx + r << ' ' << cy << " C " << cx + r << ' ' << cy + k << ' ' << cx + k << ' '
      << cy + r << ' ' << cx << ' ' << cy + r << " C " << cx - k << ' ' << cy + r << ' ' << cx - r
      << ' ' << cy + k << ' ' << cx - r << ' ' << cy << " C " << cx - r << ' ' << cy - k << ' '
      << cx - k << ' ' << cy - r << ' ' << cx << ' ' << cy - r << " C " << cx + k << ' ' << cy - r
      << ' ' << cx + r << ' ' << cy - k << ' ' << cx + r << ' ' << cy << " Z";
  }
  return p.str();
}

// Baseline 150 and a tallest glyph 140 units above it: uniform scale 5.
svg_parser::GlyphCollection small_sheet() {
  // The last argument of each call is the glyph's baseline on the sheet. A spans 10 to 150, which
  // makes it the tallest at 140 units, and 700 / 140 = 5.
  svg_parser::GlyphCollection c;
  c.add(glyph("A", "M 0 150 L 50 10 L 100 150 L 80 150 L 50 60 L 20 150 Z", 150));
  c.add(glyph("o", ring(150, 110, 40, true) + " " + ring(150, 110, 25, false), 150));
  c.add(box("b", 200, 20, 260, 150, 150));
  c.add(box(".", 300, 135, 315, 150, 150));
  c.add(box(" ", 330, 100, 340, 150, 150));
  c.add(box("Ж", 20, 210, 90, 300, 300));  // second row
  return c;
}

// Only b and Ж have transforms, so the other glyphs show the plain scaling. The expected metrics
// and name records in the tests are worked out from these values.
J small_config() {
  return J{{"family_name", "Test Sans"},
           {"style_name", "Bold"},
           {"version", "2.001"},
           {"copyright", "(c) Kestrelle"},
           {"designer", "Дизайнер"},
           {"ascender", 800},
           {"descender", -200},
           {"line_gap", 50},
           {"x_height", 480},
           {"glyph_transforms",
            {{"b", {{"x_shift", 20}, {"lsb_delta", 3.5}}}, {"Ж", {{"scale", 0.5}}}}}};
}

constexpr double kConversionTolerance = 1.5;

// The build's result together with what it printed on each stream, since the tests check the
// messages as well as the files.
struct Output {
  font_builder::BuildResult result;
  std::string out, err;
};

// An exception from the build would skip the two calls that end the captures, so use this only for
// builds expected to return; the test of throwing builds calls build_printed itself.
Output build(const svg_parser::GlyphCollection& glyphs, const J& config, const fs::path& dir) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Output o;
  o.result = testbuild::build_printed(glyphs, config, dir.string());
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

// Gives each test its own folder under the system's temporary one. The process id and test name in
// the path keep tests running at the same time apart.
class WholeFonts : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("kestrelle-fonts-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers but does not create the folder: the build has to do that, and one test
    // checks that it stays absent.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A final newline adds no empty entry, so the expected lists hold just the printed lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The failure does not stop the test, and the sanitizer's own report is shown with it.
void expect_sane(const std::string& path) {
  std::string report;
  EXPECT_EQ(fontread::ots_sanitize(path, &report), 0) << path << "\n" << report;
}

// Builds the sheet once and compares the three files with the configuration and with each other:
// names and metrics first, then outlines, then rendered pixels.
TEST_F(WholeFonts, SmallSheetReadsBackAsBuilt) {
  const fs::path out = dir_ / "new" / "folder";  // created on the way
  auto o = build(small_sheet(), small_config(), out);
  const std::string otf = (out / "TestSans-Bold.otf").string();
  const std::string ttf = (out / "TestSans-Bold.ttf").string();
  const std::string woff2 = (out / "TestSans-Bold.woff2").string();

  EXPECT_TRUE(o.result.errors.empty());
  // The files are listed in the order they are written, and the comparison covers that order too.
  EXPECT_EQ(o.result.files,
            (decltype(o.result.files){{"otf", otf}, {"ttf", ttf}, {"woff2", woff2}}));
  EXPECT_EQ(o.result.scale, 5.0);
  EXPECT_EQ(lines(o.out),
            (std::vector<std::string>{
                "  Scale: 5.0000  (cap_height=700 / tallest_glyph)", "  OTF saved: " + otf,
                "  TTF saved: " + ttf, "  WOFF2 saved: " + woff2,
                // The web kit follows the fonts.
                "  CSS saved: " + (out / "TestSans-Bold.css").string(),
                "  Specimen saved: " + (out / "TestSans-Bold-specimen.html").string()}));
  EXPECT_EQ(o.err.find("failed"), std::string::npos) << o.err;
  for (const auto& p : {otf, ttf, woff2}) expect_sane(p);

  // The constructor throws if FreeType cannot open a file, so reaching the next line already shows
  // that all three load.
  fontread::Font cff(otf), tt(ttf), w2(woff2);
  EXPECT_TRUE(cff.has_table(TTAG_CFF));
  EXPECT_TRUE(tt.has_table(TTAG_glyf));
  // After .notdef the glyphs follow code point order, 0x20, 0x2E, 0x41, 0x62, 0x6F, 0x416, and not
  // the order in which the sheet adds them.
  const std::vector<std::string> order{".notdef", "space", "period", "uni0041",
                                       "b",       "o",     "uni0416"};
  // A letter drawn in one case serves both: the sheet has A but no a, and b but no B. The no-break
  // space 0xA0 shares the space glyph.
  std::map<uint32_t, std::string> cmap{{0x20, "space"},    {0x2E, "period"}, {0x41, "uni0041"},
                                       {0x61, "uni0041"},  {0x42, "b"},      {0x62, "b"},
                                       {0x4F, "o"},        {0x6F, "o"},      {0x416, "uni0416"},
                                       {0x436, "uni0416"}, {0xA0, "space"}};
  for (auto* f : {&cff, &tt, &w2}) {
    EXPECT_EQ(f->glyph_order(), order);
    EXPECT_EQ(f->cmap(), cmap);
    EXPECT_EQ(f->upm(), 1000);
    EXPECT_EQ(f->name(1), "Test Sans");
    EXPECT_EQ(f->name(2), "Bold");
    EXPECT_EQ(f->name(3), "2.001;TestSans-Bold");
    EXPECT_EQ(f->name(4), "Test Sans Bold");
    EXPECT_EQ(f->name(5), "Version 2.001");
    EXPECT_EQ(f->name(6), "TestSans-Bold");
    EXPECT_EQ(f->name(0), "(c) Kestrelle");
    EXPECT_EQ(f->name(9), "Дизайнер");
    EXPECT_EQ(f->hhea()->Ascender, 800);
    EXPECT_EQ(f->hhea()->Descender, -200);
    auto* os2 = f->os2();
    // Fatal, because the checks below go through this pointer.
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(os2->sTypoAscender, 800);
    EXPECT_EQ(os2->sTypoDescender, -200);
    EXPECT_EQ(os2->sTypoLineGap, 50);
    EXPECT_EQ(os2->usWinAscent, 800);
    // The Windows descent is stored as a positive distance, so the configured -200 appears here as
    // 200.
    EXPECT_EQ(os2->usWinDescent, 200);
    EXPECT_EQ(os2->sxHeight, 480);
    // This is the same 700 that the scale is computed from.
    EXPECT_EQ(os2->sCapHeight, 700);
    EXPECT_EQ(os2->fsType, 0);
  }

  // Advances: width x scale + bearings; b gets lsb_delta 3.5 -> 4, Ж its
  // own scale of 0.5. The OTF records the glyph left bearing, the TTF each
  // outline's own xMin (b's outline moved right by its x shift 20 x 5).
  auto ch = cff.hmtx(), th = tt.hmtx();
  // With bearings of 40 on both sides, A is 100 x 5 + 80 = 580 wide and Ж is 70 x 5 x 0.5 + 80 =
  // 255. For b the rounded delta goes into both values: 60 x 5 + 80 + 4 = 384 and 40 + 4 = 44.
  std::map<std::string, fontread::Metric> expect_cff{
      {".notdef", {500, 0}}, {"space", {300, 0}}, {"period", {155, 40}}, {"uni0041", {580, 40}},
      {"b", {384, 44}},      {"o", {480, 40}},    {"uni0416", {255, 40}}};
  // Advances match the OTF; only the bearings of .notdef and b differ, as their outlines do not
  // start at the bearing the OTF records.
  std::map<std::string, fontread::Metric> expect_tt{
      {".notdef", {500, 40}}, {"space", {300, 0}}, {"period", {155, 40}}, {"uni0041", {580, 40}},
      {"b", {384, 144}},      {"o", {480, 40}},    {"uni0416", {255, 40}}};
  // Indexing the map with a name the font lacks inserts a zero metric, so a missing glyph shows up
  // as a wrong advance.
  for (const auto& [name, m] : expect_cff) {
    EXPECT_EQ(ch[name].advance, m.advance) << name;
    EXPECT_EQ(ch[name].lsb, m.lsb) << name;
  }
  for (const auto& [name, m] : expect_tt) {
    EXPECT_EQ(th[name].advance, m.advance) << name;
    EXPECT_EQ(th[name].lsb, m.lsb) << name;
  }
  // The WOFF2 has the TTF's bearing for b, 144, and not the 44 of the OTF.
  EXPECT_EQ(w2.hmtx().at("b").lsb, 144);

  // The drawn space keeps its outline in the OTF only.
  EXPECT_EQ(cff.contours("space").size(), 1u);
  EXPECT_EQ(tt.contours("space").size(), 0u);

  // Same shapes, opposite directions (.notdef too). The quadratics stay
  // within 1.0 unit of the cubics before their off-curve points are rounded
  // to whole units, which may add up to half a unit more.
  for (const char* name : {"uni0041", "o", "b", "period", "uni0416", ".notdef"}) {
    auto a = cff.contours(name), b = tt.contours(name);
    // Fatal, because the loop indexes both lists by the same i; contours are matched by position.
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) {
      double sa = fontread::signed_area(a[i]), sb = fontread::signed_area(b[i]);
      // The product is negative only if the areas have opposite signs and neither is zero, so a
      // collapsed contour fails as well.
      EXPECT_LT(sa * sb, 0) << name << " contour " << i;
      // Measured both ways, since one direction alone would miss a part that exists only in the
      // other outline.
      EXPECT_LE(fontread::max_distance(b[i], a[i]), kConversionTolerance) << name << " " << i;
      EXPECT_LE(fontread::max_distance(a[i], b[i]), kConversionTolerance) << name << " " << i;
      if (std::string(name) != "o") {  // lines only: the very same shape
        EXPECT_EQ(fontread::max_distance(b[i], a[i]), 0.0) << name << " " << i;
        EXPECT_EQ(fontread::max_distance(a[i], b[i]), 0.0) << name << " " << i;
      }
    }
  }
  // In the OTF the outer contours run counter-clockwise.
  EXPECT_GT(fontread::signed_area(cff.contours("o")[0]), 0);
  // The second contour of o is its hole and has to wind against the first.
  EXPECT_LT(fontread::signed_area(cff.contours("o")[1]), 0);

  // A shifted glyph and .notdef land on the same pixels from either file.
  for (const char* name : {"b", ".notdef", "uni0041"}) {
    EXPECT_EQ(cff.rendered_box(name, 100), tt.rendered_box(name, 100)) << name;
    EXPECT_EQ(tt.rendered_box(name, 100), w2.rendered_box(name, 100)) << name;
  }
  // b's outline starts at lb 44 + 20 x 5 = 144 units: 14.4 pixels at 100 ppem.
  EXPECT_EQ(tt.rendered_box("b", 100)[0], 14);
}

// A glyph that cannot be drawn is skipped with a message in each writer, while the build goes on
// and still writes every file. Here x fails through its geometry and y through its transform.
TEST_F(WholeFonts, GlyphsThatFailToDraw) {
  auto sheet = small_sheet();
  // A cubic whose end point is not a number fails after the move.
  auto bad = glyph("x", "M 400 150 L 440 150 C 440 100 420 60 400 60 Z", 150);
  // Segments 0 and 1 are the move and the line, so segment 2 is the cubic, and its third point is
  // the end point.
  bad.segments[2].points[2].x = NAN;
  sheet.add(bad);
  // The shape itself is sound; what makes y fail is the x_shift set below, which is no number.
  sheet.add(box("y", 450, 60, 480, 150, 150));
  J config = small_config();
  config["glyph_transforms"]["y"] = {{"x_shift", "abc"}};
  auto o = build(sheet, config, dir_);
  const std::string base = (dir_ / "TestSans-Bold").string();
  // Skipped glyphs are only printed and do not count as build errors.
  EXPECT_TRUE(o.result.errors.empty());
  EXPECT_EQ(
      lines(o.out),
      (std::vector<std::string>{
          "  Scale: 5.0000  (cap_height=700 / tallest_glyph)",
          "  OTF skip 'x': cannot convert float NaN to integer",
          "  OTF skip 'y': could not convert x_shift of 'y' to a number: \"abc\"",
          "  OTF saved: " + base + ".otf", "  TTF skip 'x': cannot convert float NaN to integer",
          "  TTF skip 'y': could not convert x_shift of 'y' to a number: \"abc\"",
          "  TTF saved: " + base + ".ttf", "  WOFF2 saved: " + base + ".woff2",
          "  CSS saved: " + base + ".css", "  Specimen saved: " + base + "-specimen.html"}));
  for (const char* ext : {".otf", ".ttf", ".woff2"}) expect_sane(base + ext);

  fontread::Font cff(base + ".otf"), tt(base + ".ttf");
  // The OTF keeps what was drawn before the failure; the TTF is empty.
  EXPECT_EQ(cff.contours("x").size(), 1u);
  EXPECT_EQ(tt.contours("x").size(), 0u);
  // y has no contour even in the OTF, so its shift is rejected before anything is drawn.
  EXPECT_EQ(cff.contours("y").size(), 0u);
  EXPECT_EQ(tt.contours("y").size(), 0u);
  // Both keep their advance (width x 5 + 80) and bearing in both files.
  auto ch = cff.hmtx(), th = tt.hmtx();
  // Widths on the sheet are 440 - 400 = 40 for x and 480 - 450 = 30 for y, giving 40 x 5 + 80 =
  // 280 and 30 x 5 + 80 = 230.
  struct Adv {
    const char* name;
    int advance;
  } advances[] = {{"x", 280}, {"y", 230}};
  for (auto a : advances) {
    EXPECT_EQ(ch[a.name].advance, a.advance) << a.name;
    EXPECT_EQ(th[a.name].advance, a.advance) << a.name;
    EXPECT_EQ(ch[a.name].lsb, 40) << a.name;
    EXPECT_EQ(th[a.name].lsb, 40) << a.name;
  }
}

// One format failing must not stop the others, except that the WOFF2 depends on the TTF: when the
// TTF fails, no WOFF2 is written and no error is listed for it.
TEST_F(WholeFonts, FailingFormatsAreReportedAndTheOthersWritten) {
  struct Case {
    const char* what;
    // Opening a path for writing fails when a folder already has that name, which makes exactly
    // one format fail. Null leaves all paths free.
    const char* blocked;  // a folder standing where this file would go
    J transforms;
    std::vector<std::string> errors;  // prefixes
    std::vector<std::string> files;
  } cases[] = {
      {"OTF fails", ".otf", J::object(), {"OTF: "}, {"ttf", "woff2"}},
      {"TTF fails: no WOFF2 attempt", ".ttf", J::object(), {"TTF: "}, {"otf"}},
      {"only WOFF2 fails", ".woff2", J::object(), {"WOFF2: "}, {"otf", "ttf"}},
      {"a glyph scale that is not a number fails both writers",
       nullptr,
       J{{"A", {{"scale", "abc"}}}},
       {"OTF: could not convert scale of 'A' to a number: \"abc\"",
        "TTF: could not convert scale of 'A' to a number: \"abc\""},
       {}},
      {"so does an lsb_delta",
       nullptr,
       J{{"o", {{"lsb_delta", J::array()}}}},
       {"OTF: could not convert lsb_delta of 'o' to a number: []",
        "TTF: could not convert lsb_delta of 'o' to a number: []"},
       {}},
  };
  for (const auto& c : cases) {
    // Starts each case from an empty folder, so neither files nor blocking folders of the case
    // before remain.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.blocked) fs::create_directories(dir_ / (std::string("TestSans-Bold") + c.blocked));
    J config = small_config();
    // An empty object means that the transforms of small_config stay in place.
    if (!c.transforms.empty()) config["glyph_transforms"] = c.transforms;
    auto o = build(small_sheet(), config, dir_);
    ASSERT_EQ(o.result.errors.size(), c.errors.size()) << c.what;
    for (size_t i = 0; i < c.errors.size(); ++i) {
      // rfind with position 0 only matches at the start, so this is a prefix test; text after the
      // prefix, such as a system message, may vary.
      EXPECT_EQ(o.result.errors[i].rfind(c.errors[i], 0), 0u)
          << c.what << ": " << o.result.errors[i];
      // Each failure is also reported on standard error, with its type.
      std::string format = c.errors[i].substr(0, c.errors[i].find(':'));
      EXPECT_NE(o.err.find(format + " build failed: std::"), std::string::npos) << o.err;
    }
    std::vector<std::string> files;
    for (const auto& [f, p] : o.result.files) {
      files.push_back(f);
      expect_sane(p);
    }
    EXPECT_EQ(files, c.files) << c.what;
    // The printed line and the list of files have to agree on whether a WOFF2 was written.
    EXPECT_EQ(o.out.find("WOFF2 saved") != std::string::npos,
              std::find(files.begin(), files.end(), "woff2") != files.end())
        << c.what;
    // The scale is reported even in the cases where no file could be written.
    EXPECT_EQ(o.result.scale, 5.0);
    if (c.blocked) {
      // The build must leave the folder in its way as it was, neither removing nor replacing it.
      EXPECT_TRUE(fs::is_directory(dir_ / (std::string("TestSans-Bold") + c.blocked)));
    }
  }
}

// Both writers follow one composition plan made for the build; when it
// cannot be made (unreadable mark offsets on sheets with marks), each
// format fails with that error in its own right, as it would making it.
TEST_F(WholeFonts, ACompositionPlanThatCannotBeMadeFailsEachFormat) {
  auto sheet = small_sheet();
  sheet.add(box("\u00B4", 400, 88, 410, 95, 150));  // an acute accent: "o" gets one
  J config = small_config();
  // A string where offsets are expected. It only matters because the accent above gives the sheet
  // a mark to place.
  config["mark_offsets"] = "abc";
  auto o = build(sheet, config, dir_);
  ASSERT_EQ(o.result.errors.size(), 2u) << o.err;
  // Takes the text after the "OTF: " prefix, so the next check can require the same message for
  // both formats without fixing its wording.
  const std::string error = o.result.errors[0].substr(o.result.errors[0].find(": ") + 2);
  EXPECT_EQ(o.result.errors, (std::vector<std::string>{"OTF: " + error, "TTF: " + error}));
  EXPECT_TRUE(o.result.files.empty());
  EXPECT_NE(o.err.find("OTF build failed: "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("TTF build failed: "), std::string::npos) << o.err;
}

TEST_F(WholeFonts, EmptyCollectionAndWholeFontValues) {
  // An empty collection and almost no settings, so default names are used. The trailing slash
  // checks that the reported paths do not get a second one.
  auto o = build({}, J{{"upm", 2048}, {"space_width", 300.9}}, dir_.string() + "/");
  const std::string base = dir_.string() + "/Vantor-Regular";
  // With no glyph to measure, the scale is what a tallest glyph of one unit would give: 700 / 1.
  EXPECT_EQ(o.result.scale, 700.0);
  EXPECT_EQ(lines(o.out).at(0), "  Scale: 700.0000  (cap_height=700 / tallest_glyph)");
  ASSERT_EQ(o.result.files.size(), 3u);
  EXPECT_EQ(o.result.files[0].second, base + ".otf");
  for (const char* ext : {".otf", ".ttf", ".woff2"}) {
    expect_sane(base + ext);
    fontread::Font f(base + ext);
    EXPECT_EQ(f.upm(), 2048);
    EXPECT_EQ(f.glyph_order(), (std::vector<std::string>{".notdef", "space"}));
    EXPECT_EQ(f.cmap(), (std::map<uint32_t, std::string>{{0x20, "space"}, {0xA0, "space"}}));
    auto h = f.hmtx();
    // The advance of .notdef is half the em, 2048 / 2, just as it is 500 at 1000 units.
    EXPECT_EQ(h[".notdef"].advance, 1024);
    // The configured 300.9 is cut to 300, not rounded to 301.
    EXPECT_EQ(h["space"].advance, 300);
    EXPECT_EQ(h["space"].lsb, 0);
    EXPECT_EQ(f.contours("space").size(), 0u);
    EXPECT_EQ(f.contours(".notdef").size(), 2u);
  }
}

TEST_F(WholeFonts, ScaleLineAndResultRounding) {
  // The glyph is 5670 units tall and 700 / 5670 = 0.1234567..., which tells the two roundings
  // apart: four decimals in the printed line, five in the result.
  auto sheet = testglyphs::collection({box("I", 0, 0, 10, 5670, 5670)});
  auto o = build(sheet, J::object(), dir_);
  EXPECT_EQ(lines(o.out).at(0), "  Scale: 0.1235  (cap_height=700 / tallest_glyph)");
  EXPECT_EQ(o.result.scale, 0.12346);
  // Compared as text, so the order of the keys and the form of the number count too. The list of
  // files becomes an object keyed by format.
  EXPECT_EQ(o.result.to_json().dump(),
            "{\"errors\":[],\"files\":{\"otf\":\"" + (dir_ / "Vantor-Regular.otf").string() +
                "\",\"ttf\":\"" + (dir_ / "Vantor-Regular.ttf").string() + "\",\"woff2\":\"" +
                (dir_ / "Vantor-Regular.woff2").string() + "\"},\"scale\":0.12346}");
}

TEST_F(WholeFonts, CyrillicNamesGiveAValidFont) {
  J config = {{"family_name", "Тест Шрифт"}, {"style_name", "Обычный"}, {"copyright", "© Студия"}};
  auto o = build(small_sheet(), config, dir_);
  // The streamed message is evaluated only when the check fails, so at(0) is not reached on an
  // empty list.
  EXPECT_TRUE(o.result.errors.empty()) << o.result.errors.at(0);
  // The file name keeps the Cyrillic letters and loses only the space, while the PostScript name
  // is transliterated to ASCII.
  const std::string base = (dir_ / "ТестШрифт-Обычный").string();
  for (const char* ext : {".otf", ".ttf", ".woff2"}) {
    expect_sane(base + ext);
    fontread::Font f(base + ext);
    EXPECT_EQ(f.name(1), "Тест Шрифт");
    EXPECT_EQ(f.name(2), "Обычный");
    EXPECT_EQ(f.name(4), "Тест Шрифт Обычный");
    EXPECT_EQ(f.name(6), "TestShrift-Obychnyi");
  }
  fontread::Font cff(base + ".otf");
  // The name FreeType reports for the OTF has to agree with name record 6 checked above.
  EXPECT_STREQ(FT_Get_Postscript_Name(cff.face()), "TestShrift-Obychnyi");
  PS_FontInfoRec info{};
  ASSERT_EQ(FT_Get_PS_Font_Info(cff.face(), &info), 0);
  EXPECT_STREQ(info.notice, "\xA9 Studiia");  // the CFF Notice keeps © as Latin-1
}

// Shapes short texts with each file and compares advances, so the kerning is tested by its effect
// and not by the bytes of the table.
TEST_F(WholeFonts, KerningReachesTheShaperInEveryFormat) {
  J config = small_config();
  config["kerning"] = {{"Ao", -80},
                       {"ao", -30},   // a and A share a glyph; Ao, drawn as itself, wins
                       {"bЖ", 25.4},  // rounded to 25
                       {"жb", -15},   // ж kerns as Ж, its glyph
                       {"Zo", -50},   // no Z: left out
                       {"oA", 0}};
  auto o = build(small_sheet(), config, dir_);
  ASSERT_TRUE(o.result.errors.empty()) << o.result.errors.at(0);
  const std::string base = (dir_ / "TestSans-Bold").string();
  struct Case {
    const char* text;
    std::vector<std::string> glyphs;
    int kern;  // added to the first glyph's advance
  } cases[] = {
      {"Ao", {"uni0041", "o"}, -80}, {"ao", {"uni0041", "o"}, -80}, {"bЖ", {"b", "uni0416"}, 25},
      {"жb", {"uni0416", "b"}, -15}, {"oA", {"o", "uni0041"}, 0},   {"Ab", {"uni0041", "b"}, 0},
  };
  for (const char* ext : {".otf", ".ttf", ".woff2"}) {
    expect_sane(base + ext);
    fontread::Font f(base + ext);
    EXPECT_TRUE(f.has_table(TTAG_GPOS)) << ext;
    // Plain advances come from the same file, so any difference in the shaped run is due to
    // kerning alone.
    auto h = f.hmtx();
    for (const auto& c : cases) {
      auto run = fontread::shape(f, c.text);
      // Fatal, because both entries are indexed below.
      ASSERT_EQ(run.size(), 2u);
      EXPECT_EQ(run[0].name, c.glyphs[0]) << ext << " " << c.text;
      EXPECT_EQ(run[1].name, c.glyphs[1]) << ext << " " << c.text;
      EXPECT_EQ(run[0].x_advance, h[c.glyphs[0]].advance + c.kern) << ext << " " << c.text;
      // The second glyph keeps its plain advance: a pair's value goes to its first glyph only.
      EXPECT_EQ(run[1].x_advance, h[c.glyphs[1]].advance) << ext << " " << c.text;
    }
  }
  // Without the setting the fonts carry no GPOS.
  auto plain = build(small_sheet(), small_config(), dir_);
  // The second build uses the same names and folder, so it has replaced the kerned files and
  // `base` now leads to the plain ones.
  for (const char* ext : {".otf", ".ttf"})
    EXPECT_FALSE(fontread::Font(base + ext).has_table(TTAG_GPOS)) << ext;
}

TEST_F(WholeFonts, AFaultyKerningSettingFailsTheFormatsWithItsText) {
  // The sheet has no V, so the AV cases also show that values are checked for pairs the font
  // cannot use.
  for (const auto& [kerning, error] : std::vector<std::pair<J, std::string>>{
           {J{{"A", -10}}, "kerning: 'A' is not a pair of two characters"},
           {J{{"AV", "-10"}},
            "kerning: the value of 'AV' must be a number of font units, not \"-10\""},
           {J{{"AV", 1e6}}, "kerning: the value of 'AV' must lie within -10000 to 10000"},
           {J::array(), "kerning must be a map from a pair of characters to a number, not []"},
       }) {
    J config = small_config();
    config["kerning"] = kerning;
    auto o = build(small_sheet(), config, dir_);
    // The whole list is compared, so the message must be the same in both formats and no WOFF2
    // error may follow.
    EXPECT_EQ(o.result.errors, (std::vector<std::string>{"OTF: " + error, "TTF: " + error}));
  }
}

// Settings that are needed before any format is started make the build throw instead of filling
// the list of errors.
TEST_F(WholeFonts, FailureBeforeTheFirstFormatReachesTheCaller) {
  // Keeps whatever the two builds print out of the test log; the text is dropped at the end.
  testing::internal::CaptureStdout();
  EXPECT_THROW(testbuild::build_printed(small_sheet(), J{{"family_name", 5}}, dir_.string()),
               std::invalid_argument);
  EXPECT_THROW(testbuild::build_printed(small_sheet(), J{{"upm", "big"}}, dir_.string()),
               std::invalid_argument);
  testing::internal::GetCapturedStdout();
  // SetUp removed the folder, so this shows that both builds threw before creating it.
  EXPECT_FALSE(fs::exists(dir_));
}

}  // namespace
