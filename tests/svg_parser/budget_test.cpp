// Sheets that ask for much work: each over-limit glyph is left out with a
// warning naming its element, line and limit, the other glyphs load; the
// stop flag; CSS in CDATA sections and comments; two elements that name
// one character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "font_app/svg_parser/load.h"
#include "font_app/svg_parser/message_codes.h"
#include "font_app/svg_parser/sheet.h"
#include "geometry/contour.h"

namespace svg_parser {
namespace {

using testing::HasSubstr;

std::string sheet(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>\n" +
         body + "\n<path id='B' d='M1000 0 h100 v200 h-100 z'/></svg>";
}

struct Read {
  GlyphCollection glyphs;
  std::vector<SheetMessage> messages;
};

Read read(const std::string& text, const ReadOptions& options = {}) {
  Read r;
  r.glyphs = parse_svg_text(
      text, [&](const SheetMessage& m) { r.messages.push_back(m); }, options);
  return r;
}

std::string nested_use(int levels) {
  std::string s = "<defs><path id='l0' d='M0 0 L10 0 L5 8 Z'/>";
  for (int k = 1; k <= levels; ++k) {
    s += fmt::format("<g id='l{}'>", k);
    for (int i = 0; i < 10; ++i) s += fmt::format("<use href='#l{}' x='{}'/>", k - 1, i);
    s += "</g>";
  }
  return s + fmt::format("</defs>\n<use id='A' href='#l{}'/>", levels);
}

std::string star(int n) {
  std::string pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * ((i * (n / 2 - 1)) % n) / n;
    pts += fmt::format("{:.3f},{:.3f} ", 400 + 380 * std::cos(a), 400 + 380 * std::sin(a));
  }
  return "<polygon id='A' fill-rule='evenodd' points='" + pts + "'/>";
}

std::string repeated(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += fmt::format(fmt::runtime(item), i);
  return s;
}

TEST(Budget, OverALimitTheGlyphIsLeftOutAndTheRestLoads) {
  ReadLimits small;
  small.glyph_elements = 50;
  small.glyph_segments = 200;
  small.stroke_segments = 100;
  small.union_vertices = 500;
  small.union_crossings = 100;
  small.css_matches = 100;
  struct Case {
    const char* what;
    std::string body;
    ReadLimits limits;
    std::string warning;
  } cases[] = {
      // Ten thousand copies in a kilobyte, with the limits as shipped.
      {"nested use", nested_use(4), ReadLimits{},
       "more than 10000 elements drawn (each copy a use makes "
       "counted) for one glyph"},
      {"many shapes", "<g id='A'>" + repeated("<rect x='{}' width='1' height='1'/>", 60) + "</g>",
       small, "<rect> at line 2, column "},
      {"long path", "<path id='A' d='M0 0" + repeated(" l1 {}", 250) + "'/>", small,
       "<path id=\"A\"> at line 2, column 2: more than 200 path segments for one glyph"},
      {"long stroke",
       "<polyline id='A' fill='none' stroke='#000' points='" + repeated("{0} {0} ", 150) + "'/>",
       small, "<polyline id=\"A\"> at line 2, column 2: more than 100 stroke segments"},
      {"many vertices",
       "<g id='A'><circle r='400'/><circle cx='900' r='400'/>" + std::string("</g>"), small,
       "<g id=\"A\"> at line 2, column 2: more than 500 polygon vertices to unite"},
      {"crossing star", star(51), small,
       "<polygon id=\"A\"> at line 2, column 2: more than 100 crossings between the shapes to "
       "unite"},
      {"many classes",
       "<style>" + repeated(".c{}{{fill:#000}}", 150) + "</style><path id='A' class='" +
           repeated("c{} ", 150) + "' d='M0 0 h9 v9 h-9 z'/>",
       small, "more than 100 CSS rules looked at for one glyph"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadOptions options;
    options.limits = c.limits;
    const Read r = read(sheet(c.body), options);
    EXPECT_FALSE(r.glyphs.contains("A"));
    ASSERT_TRUE(r.glyphs.contains("B"));
    EXPECT_EQ(r.glyphs.find("B")->bbox, (BBox{1000, 0, 1100, 200}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].glyph, "A");
    EXPECT_THAT(r.messages[0].text, HasSubstr(c.warning));
    EXPECT_THAT(r.messages[0].text, HasSubstr("the glyph is left out"));
  }
}

TEST(Budget, ASpentSheetLeavesOutEveryLaterGlyph) {
  ReadOptions options;
  options.limits.sheet_elements = 500;
  // Each use of l2 draws 222 elements: the third passes the sheet's limit.
  std::string body =
      "<svg xmlns='http://www.w3.org/2000/svg'><path id='B' d='M0 0 h9 v9 z'/>" + nested_use(2);
  for (const char* id : {"C", "D", "E", "F"})
    body += fmt::format("<use id='{}' href='#l2'/>\n", id);
  const Read r = read(body + "</svg>", options);
  EXPECT_TRUE(r.glyphs.contains("A"));
  EXPECT_TRUE(r.glyphs.contains("C"));
  EXPECT_TRUE(r.glyphs.contains("B"));
  std::vector<std::string> left_out;
  for (const SheetMessage& m : r.messages) {
    left_out.push_back(m.glyph);
    EXPECT_THAT(m.text, HasSubstr("more than 500 elements drawn (each copy a use makes counted) "
                                  "on the sheet: the glyph is left out"));
  }
  EXPECT_EQ(left_out, (std::vector<std::string>{"D", "E", "F"}));
}

TEST(Budget, LeftOutGlyphsKeepTheirWarningsInTheLoadedSheet) {
  char tmpl[] = "/tmp/kestrelle-budget-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "en.svg") << sheet(nested_use(4));
  std::ofstream(dir / "ru.svg") << "<svg xmlns='http://www.w3.org/2000/svg'/>";
  const LoadedSheets loaded = load_sheets(dir / "en.svg", dir / "ru.svg");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(loaded.sheets[0].unattached.size(), 1u);
  EXPECT_EQ(loaded.sheets[0].unattached[0].glyph, "A");
  EXPECT_THAT(loaded.sheets[0].unattached[0].text, HasSubstr("more than 10000 elements"));
  EXPECT_TRUE(loaded.glyphs.contains("B"));
}

TEST(Budget, ASetStopFlagEndsTheRead) {
  std::atomic<bool> stop{true};
  ReadOptions options;
  options.stop = &stop;
  EXPECT_THROW(parse_svg_text(sheet(""), {}, options), ReadStopped);
  char tmpl[] = "/tmp/kestrelle-budget-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "en.svg") << sheet("");
  // Not a sheet that failed: the stop reaches the caller.
  EXPECT_THROW(load_sheets(dir / "en.svg", dir / "en.svg", {}, {}, options), ReadStopped);
  std::filesystem::remove_all(dir);
  stop = false;
  EXPECT_EQ(parse_svg_text(sheet(""), {}, options).size(), 1u);
}

// A circle styled as a ring by a rule that only CSS as editors write it
// holds: inside CDATA, among comments.
TEST(Css, RulesInCdataAndAmongCommentsAreRead) {
  const std::string ring = ".ring{fill:none;stroke:#000;stroke-width:10}";
  const std::string blocks[] = {
      "<style><![CDATA[" + ring + "]]></style>",
      "<style>/* guides */ " + ring + " /* end */</style>",
      "<style><![CDATA[\n/* Illustrator */\n.x{fill:red}/**/" + ring + "\n]]></style>",
      "<style><!--" + ring + "--></style>",  // an XML comment: nothing
      "<style><![CDATA[<!--\n" + ring + "\n-->]]></style>",
      "<style>.a{fill:red}</style><style><![CDATA[" + ring + "]]>.b{}</style>",
  };
  for (size_t i = 0; i < std::size(blocks); ++i) {
    SCOPED_TRACE(blocks[i]);
    const Read r =
        read(sheet(blocks[i] + "<circle id='O' class='ring' cx='100' cy='100' r='50'/>"));
    ASSERT_TRUE(r.glyphs.contains("O"));
    // A ring has an outer and an inner contour; a filled disc one.
    const size_t contours = geometry::split_contours(r.glyphs.find("O")->segments).size();
    EXPECT_EQ(contours, i == 3 ? 1u : 2u);
  }
}

TEST(Duplicates, FilledInkWinsOverAHairlineGuideAndBothAreNamed) {
  const std::string guide =
      "<circle id='O' fill='none' stroke='#f0f' stroke-width='0.5' cx='50' cy='50' r='60'/>";
  const std::string letter = "<path id='O_00000001_' d='M0 0 h100 v100 h-100 z'/>";
  const std::string thick =
      "<circle id='O' fill='none' stroke='#000' stroke-width='20' cx='50' cy='50' r='60'/>";
  struct Case {
    std::string body;
    double xmin;  // of the glyph drawn
    std::string warning;
  } cases[] = {
      {guide + "\n" + letter, 0,
       "<path id=\"O_00000001_\"> at line 3, column 2: names the same character as <circle "
       "id=\"O\"> at line 2, column 2, which draws only an unfilled hairline (a construction "
       "guide): this element is drawn, the guide is left out"},
      {letter + "\n" + guide, 0,
       "<circle id=\"O\"> at line 3, column 2: names the same character as <path "
       "id=\"O_00000001_\"> at line 2, column 2, which comes first and is drawn: left out"},
      // A stroke as wide as a letter's is ink, not a guide: the first wins.
      {thick + "\n" + letter, -20,
       "<path id=\"O_00000001_\"> at line 3, column 2: names the same character as <circle "
       "id=\"O\"> at line 2, column 2, which comes first and is drawn: left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Read r = read(sheet(c.body));
    ASSERT_TRUE(r.glyphs.contains("O"));
    EXPECT_NEAR(r.glyphs.find("O")->bbox[0], c.xmin, 0.01);
    EXPECT_THAT(r.glyphs.find("O")->warnings, testing::Contains(c.warning));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, c.warning);
  }
  // Every further claim is named too, also when the first draws nothing.
  const Read three = read(sheet("<path id='O' d=''/>\n" + letter + "\n" + guide));
  EXPECT_FALSE(three.glyphs.contains("O"));
  EXPECT_EQ(three.messages.size(), 2u);
}

// A sheet where many elements claim one character lists the first 20 left
// out, then counts the rest in one warning, wherever the listed ones go.
TEST(Duplicates, BeyondTwentyTheFurtherClaimsAreCounted) {
  const std::string letter = "<path id='A' d='M0 0 h100 v100 h-100 z'/>";
  const std::string empty = "<path id='A' d=''/>";
  const std::string guide =
      "<circle id='A' fill='none' stroke='#f0f' stroke-width='0.5' cx='50' cy='50' r='60'/>";
  auto copies = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += fmt::format("<path id='A_00000{}' d='M0 0 h9 v9 z'/>\n", i);
    return s;
  };
  auto copies_drawing_nothing = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += empty + "\n";
    return s;
  };
  struct Case {
    const char* what;
    std::string body;
    bool drawn;            // the character keeps a glyph
    size_t listed;         // warnings naming one element left out
    std::string unlisted;  // the count in the closing warning; empty: none
  } cases[] = {
      {"twenty are all listed", letter + copies(20), true, 20, ""},
      {"the 21st is counted", letter + copies(21), true, 20, "1"},
      {"a first claim that draws nothing", empty + copies(25), false, 20, "5"},
      // Those left out while the guide held the character went with it.
      {"a letter that replaced a guide lists its own",
       guide + empty + empty + empty + letter + copies(25), true, 20, "5"},
      {"past the limit under the guide, then again under the letter",
       guide + copies_drawing_nothing(22) + letter + copies(25), true, 20, "5"},
      {"past the limit under the guide only", guide + copies_drawing_nothing(22) + letter, true, 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = read(sheet(c.body));
    ASSERT_EQ(r.glyphs.contains("A"), c.drawn);
    size_t listed = 0;
    std::vector<std::string> unlisted;
    for (const SheetMessage& m : r.messages) {
      ASSERT_EQ(m.glyph, "A");
      if (m.code.code == message_code::kDuplicateLeftOut) {
        EXPECT_TRUE(unlisted.empty()) << "listed after the count";
        ++listed;
      } else if (m.code.code == message_code::kDuplicatesNotListed) {
        unlisted.push_back(m.text);
      }
    }
    EXPECT_EQ(listed, c.listed);
    if (c.unlisted.empty()) {
      EXPECT_TRUE(unlisted.empty());
      continue;
    }
    ASSERT_EQ(unlisted.size(), 1u);
    const std::string first = c.drawn ? "<path id=\"A\"> at line " : "<path id=\"A\">";
    EXPECT_THAT(unlisted[0],
                testing::StartsWith("more than 20 elements name the same character as " + first));
    EXPECT_THAT(unlisted[0], testing::EndsWith(": the other " + c.unlisted +
                                               " are left out without a warning each"));
    if (c.drawn) EXPECT_EQ(r.glyphs.find("A")->warnings.back(), unlisted[0]);
  }
}

}  // namespace
}  // namespace svg_parser
