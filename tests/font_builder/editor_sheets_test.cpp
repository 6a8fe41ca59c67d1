// Sheets in the habits of the common vector editors: every glyph of the
// built OTF and TTF, rendered by FreeType, must show the ink librsvg draws
// for the glyph's element on the sheet. Plain sheets set the threshold.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "font_app/build_run/build.h"
#include "font_app/svg_parser/marks.h"
#include "printed_build.h"
#include "font_app/svg_parser/sheet.h"
#include "ink_compare.h"
#include "util/utf8.h"

namespace {

namespace fs = std::filesystem;

// The largest share of differing ink for which two renderings count as the
// same glyph. The plain default sheets, whose outlines the reader takes
// exactly as written, differ from librsvg by up to 9.2 % (anti-aliasing of
// two renderers, the font's integer coordinates, the ink box cut to whole
// pixels); the threshold leaves a third again above that. A filled counter
// or a lost dot differs by far more (ThresholdSeparatesFaults: 29 % and up).
constexpr double kThreshold = 0.12;

// Element ids that name characters, first element per character, in the
// sheet's document order (elements inside defs left out).
std::vector<std::pair<std::string, std::string>> glyph_ids(const std::string& path) {
  pugi::xml_document doc;
  doc.load_file(path.c_str());
  std::vector<std::pair<std::string, std::string>> out;
  std::map<std::string, bool> seen;
  struct Walk : pugi::xml_tree_walker {
    std::vector<std::pair<std::string, std::string>>* out;
    std::map<std::string, bool>* seen;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() != pugi::node_element) return true;
      for (pugi::xml_node p = n; p; p = p.parent())
        if (std::string(p.name()) == "defs") return true;
      const char* id = n.attribute("id").value();
      if (!*id) return true;
      auto ch = svg_parser::id_to_char(id);
      if (!ch || (*seen)[*ch]) return true;
      // A group that holds named glyphs is no glyph itself.
      for (const pugi::xpath_node& d : n.select_nodes(".//*[@id]"))
        if (svg_parser::id_to_char(d.node().attribute("id").value())) return true;
      (*seen)[*ch] = true;
      out->emplace_back(*ch, id);
      return true;
    }
  } walk;
  walk.out = &out;
  walk.seen = &seen;
  doc.traverse(walk);
  return out;
}

struct Score {
  int glyphs = 0, otf = 0, ttf = 0;
  double worst = 0;
};

// Builds the fonts of one sheet and compares every glyph; mismatching
// glyphs are reported by name.
Score score_sheet(const std::string& sheet, const fs::path& out_dir, const std::string& family,
                  std::vector<std::string>* failures) {
  svg_parser::GlyphCollection glyphs = svg_parser::parse_svg_file(sheet);
  nlohmann::ordered_json config = {{"family_name", family}, {"style_name", "Regular"}};
  font_builder::BuildResult built = testbuild::build_printed(glyphs, config, out_dir.string());
  std::string otf, ttf;
  for (const auto& [format, file] : built.files) {
    if (format == "otf") otf = file;
    if (format == "ttf") ttf = file;
  }
  if (otf.empty() || ttf.empty()) throw std::runtime_error("fonts not built for " + sheet);
  inkcmp::SheetRenderer svg(sheet);
  inkcmp::FontRenderer otf_font(otf), ttf_font(ttf);
  Score s;
  for (const auto& [ch, id] : glyph_ids(sheet)) {
    ++s.glyphs;
    const char32_t cp = *util::single_code_point(ch);
    // Both drawn with the ink about 240 pixels high (or wide).
    const svg_parser::GlyphInfo* g = glyphs.find(ch);
    const double extent = g ? std::max(g->bbox[2] - g->bbox[0], g->bbox[3] - g->bbox[1]) : 100;
    const inkcmp::Mask ref = svg.element(id, 240 / extent);
    // A mark's variant (caron.alt) has no character: its glyph goes by name.
    const std::string variant = svg_parser::mark_variant_name(cp);
    auto render = [&](inkcmp::FontRenderer& font, int ppem) {
      return variant.empty() ? font.glyph(cp, ppem) : font.glyph_named(variant, ppem);
    };
    auto drawn = [&](inkcmp::FontRenderer& font) {
      inkcmp::Mask probe = render(font, 200);
      const double h = std::max(inkcmp::ink_height(probe), 1);
      const double want = 240.0 * (g ? (g->bbox[3] - g->bbox[1]) / extent : 1);
      return render(font, static_cast<int>(std::clamp(200 * want / h, 8.0, 2000.0)));
    };
    const double m_otf = g ? inkcmp::mismatch(ref, drawn(otf_font)) : 1.0;
    const double m_ttf = g ? inkcmp::mismatch(ref, drawn(ttf_font)) : 1.0;
    s.otf += m_otf <= kThreshold;
    s.ttf += m_ttf <= kThreshold;
    s.worst = std::max({s.worst, m_otf, m_ttf});
    if (failures && (m_otf > kThreshold || m_ttf > kThreshold))
      failures->push_back(fmt::format("{} ({}): OTF {:.3f}, TTF {:.3f}", ch, id, m_otf, m_ttf));
  }
  return s;
}

class EditorSheets : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("kestrelle-editors-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(EditorSheets, PlainSheetsSetTheThreshold) {
  double worst = 0;
  for (const char* name : {"en.svg", "ru.svg"}) {
    std::vector<std::string> failures;
    Score s =
        score_sheet(std::string(RESOURCE_DIR) + "/svg/" + name, dir_ / name, "Plain", &failures);
    std::printf("plain %s: %d glyphs, OTF %d, TTF %d match; worst %.3f\n", name, s.glyphs, s.otf,
                s.ttf, s.worst);
    worst = std::max(worst, s.worst);
    for (const std::string& f : failures) ADD_FAILURE() << name << ": " << f;
  }
  EXPECT_LE(worst, kThreshold);
}

TEST_F(EditorSheets, EveryGlyphLooksAsTheSheetDrawsIt) {
  for (const char* style : {"illustrator", "figma", "inkscape", "svgo", "stroked", "pixel"}) {
    std::vector<std::string> failures;
    Score s = score_sheet(std::string(FIXTURES) + "/../../fixtures/editors/" + style + ".svg",
                          dir_ / style, std::string("Editor ") + style, &failures);
    std::printf("%s: %d glyphs, OTF %d, TTF %d match; worst %.3f\n", style, s.glyphs, s.otf, s.ttf,
                s.worst);
    EXPECT_EQ(s.otf, s.glyphs) << style;
    EXPECT_EQ(s.ttf, s.glyphs) << style;
    for (const std::string& f : failures) ADD_FAILURE() << style << ": " << f;
  }
}

}  // namespace

namespace {

// What the threshold must catch, drawn by librsvg alone: an O whose counter
// is filled (the dot of the same sheet stands in), an i without its dot
// (the l), a colon with one dot (the period).
TEST(EditorSheetsThreshold, ThresholdSeparatesFaults) {
  const std::string dir = std::string(FIXTURES) + "/../../fixtures/editors/";
  inkcmp::SheetRenderer figma(dir + "figma.svg"), inkscape(dir + "inkscape.svg");
  struct Case {
    inkcmp::SheetRenderer& sheet;
    const char *good, *bad;
  } cases[] = {{figma, "O", "period"}, {inkscape, "i", "l"}, {inkscape, "colon", "period"}};
  for (const Case& c : cases) {
    const double m = inkcmp::mismatch(c.sheet.element(c.good, 2), c.sheet.element(c.bad, 2));
    std::printf("%s against %s: %.3f\n", c.good, c.bad, m);
    EXPECT_GT(m, 2 * kThreshold) << c.good << " against " << c.bad;
  }
}

}  // namespace
