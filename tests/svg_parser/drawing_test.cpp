// What a glyph's elements draw: styles and fill rules, invisible elements,
// glyphs of several elements and use, strokes, overlaps, warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_app/svg_parser/sheet.h"
#include "geometry/contour.h"

namespace svg_parser {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::string sheet(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>" +
         body + "</svg>";
}

std::vector<std::string> chars_of(const GlyphCollection& glyphs) {
  std::vector<std::string> out;
  for (const GlyphInfo& g : glyphs) out.push_back(g.char_);
  return out;
}

// The signed areas of the outline's contours, flattened.
std::vector<double> areas(const GlyphInfo& g) {
  std::vector<double> out;
  for (const geometry::Contour& c : geometry::split_contours(g.segments))
    out.push_back(geometry::signed_area(geometry::flatten(c, 0.01, 1)));
  return out;
}

bool overlapping(const GlyphInfo& g) {
  std::vector<geometry::Polygon> polys;
  for (const geometry::Contour& c : geometry::split_contours(g.segments))
    polys.push_back(geometry::flatten(c, 0.01, 1));
  return geometry::polygons_intersect(polys);
}

// Two squares, one inside the other, both drawn clockwise.
const char* kNested = "M0 0 h100 v100 h-100 z M25 25 h50 v50 h-50 z";

TEST(Drawing, FillRuleFromEveryStyleSource) {
  struct Case {
    std::string body;
    bool hole;  // the inner square is a hole
  } cases[] = {
      {std::string("<path id='O' d='") + kNested + "'/>", false},
      {std::string("<path id='O' fill-rule='evenodd' d='") + kNested + "'/>", true},
      {std::string("<path id='O' style='fill-rule: evenodd' d='") + kNested + "'/>", true},
      {std::string("<style>.st0{fill-rule:evenodd;fill:#000}</style><path id='O' class='st0' d='") +
           kNested + "'/>",
       true},
      {std::string("<style>path{fill-rule:evenodd}</style><path id='O' d='") + kNested + "'/>",
       true},
      {std::string("<style>#O{fill-rule:evenodd}</style><path id='O' d='") + kNested + "'/>",
       true},
      {std::string("<style>.a, .b{fill-rule:evenodd}</style><path id='O' class='x b' d='") +
           kNested + "'/>",
       true},
      // Inherited from a group; the element's own value wins.
      {std::string("<g fill-rule='evenodd'><path id='O' d='") + kNested + "'/></g>", true},
      {std::string("<g fill-rule='evenodd'><path id='O' fill-rule='nonzero' d='") + kNested +
           "'/></g>",
       false},
      // The style attribute beats a class rule, an !important rule beats both.
      {std::string("<style>.e{fill-rule:evenodd}</style><path id='O' class='e' "
                   "style='fill-rule:nonzero' d='") +
           kNested + "'/>",
       false},
      {std::string("<style>.e{fill-rule:evenodd !important}</style><path id='O' class='e' "
                   "style='fill-rule:nonzero' d='") +
           kNested + "'/>",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    GlyphCollection g = parse_svg_text(sheet(c.body));
    ASSERT_EQ(g.size(), 1u);
    std::vector<double> a = areas(*g.find("O"));
    ASSERT_EQ(a.size(), 2u);
    // Holes run against the outer contour; a non-zero path is kept as written.
    EXPECT_EQ(a[0] * a[1] < 0, c.hole);
    if (c.hole) EXPECT_GT(a[0], 0);
  }
}

TEST(Drawing, InvisibleElementsAddNoInk) {
  GlyphCollection g = parse_svg_text(sheet(
      "<path id='A' style='display:none' d='M0 0 h10 v10 h-10 z'/>"   // no claim
      "<path id='A' d='M100 0 h10 v10 h-10 z'/>"
      "<path id='B' visibility='hidden' d='M0 0 h10 v10 h-10 z'/>"   // claims, draws nothing
      "<path id='B' d='M100 0 h10 v10 h-10 z'/>"
      "<path id='C' fill='none' d='M0 0 h10 v10 h-10 z'/>"
      "<g id='D'><rect width='10' height='10'/><rect x='50' width='10' height='10' "
      "display='none'/><g visibility='hidden'><rect x='80' width='10' height='10'/>"
      "<rect x='30' width='10' height='10' visibility='visible'/></g>"
      "<defs><rect x='90' width='10' height='10'/></defs><mask><rect x='95' width='9' "
      "height='9'/></mask></g>"
      "<defs><path id='E' d='M0 0 h10 v10 h-10 z'/></defs>"
      "<g display='none'><path id='F' d='M0 0 h10 v10 h-10 z'/></g>"));
  EXPECT_THAT(chars_of(g), ElementsAre("A", "D"));
  EXPECT_EQ(g.find("A")->bbox[0], 100);
  EXPECT_EQ(g.find("D")->bbox, (BBox{0, 0, 40, 10}));
}

TEST(Drawing, GlyphsOfSeveralElementsAndUse) {
  GlyphCollection g = parse_svg_text(sheet(
      "<defs><circle id='dot' r='5'/><symbol id='bar' viewBox='0 0 1 10'><rect width='1' "
      "height='10'/></symbol></defs>"
      // A group is one glyph; its transform and its children's apply.
      "<g id='i' transform='translate(100 0)'><rect y='20' width='10' height='40'/>"
      "<use href='#dot' x='5' y='5'/></g>"
      // xlink:href, the use's own transform, a symbol scaled by its viewBox.
      "<g id='j'><use xlink:href='#dot' transform='translate(200 0)'/>"
      "<use href='#bar' x='300' width='4' height='40'/></g>"
      // A group holding a named glyph is searched as before.
      "<g id='k'><path id='l' d='M400 0 h10 v60 h-10 z'/><rect x='420' width='10' "
      "height='10'/></g>"
      // A use with a character id is a glyph.
      "<use id='period' href='#dot' x='500' y='55'/>"));
  EXPECT_THAT(chars_of(g), ElementsAre("i", "j", "l", "."));
  EXPECT_EQ(g.find("i")->bbox, (BBox{100, 0, 110, 60}));
  const BBox j = g.find("j")->bbox;
  EXPECT_NEAR(j[0], 195, 1e-6);
  EXPECT_NEAR(j[1], -5, 1e-6);
  EXPECT_NEAR(j[2], 304, 1e-6);
  EXPECT_NEAR(j[3], 40, 1e-6);
  EXPECT_EQ(g.find(".")->bbox, (BBox{495, 50, 505, 60}));
}

TEST(Drawing, OverlapsAreUnitedStrokesOutlined) {
  GlyphCollection g = parse_svg_text(sheet(
      // Two crossing bars: one contour without overlap.
      "<g id='x'><rect x='0' y='45' width='100' height='10'/>"
      "<rect x='45' y='0' width='10' height='100'/></g>"
      // A stroke along a filled shape: united with it.
      "<path id='T' d='M200 0 h100 v10 h-100 z' stroke='#000' stroke-width='10'/>"
      // Butt caps end at the end points; square caps reach half a width further.
      "<path id='b' d='M400 50 h100' stroke='#000' stroke-width='20' fill='none'/>"
      "<path id='s' d='M600 50 h100' stroke='#000' stroke-width='20' fill='none' "
      "stroke-linecap='square'/>"
      // Even-odd contours that cross.
      "<path id='e' fill-rule='evenodd' d='M800 0 h60 v60 h-60 z M830 30 h60 v60 h-60 z'/>"));
  ASSERT_THAT(chars_of(g), ElementsAre("x", "T", "b", "s", "e"));
  EXPECT_EQ(areas(*g.find("x")).size(), 1u);
  EXPECT_FALSE(overlapping(*g.find("x")));
  EXPECT_NEAR(areas(*g.find("x"))[0], 1900, 1);
  EXPECT_EQ(areas(*g.find("T")).size(), 1u);
  const BBox t = g.find("T")->bbox;
  EXPECT_NEAR(t[0], 195, 0.01);
  EXPECT_NEAR(t[3], 15, 0.01);
  const BBox b = g.find("b")->bbox, s = g.find("s")->bbox;
  EXPECT_NEAR(b[0], 400, 0.01);
  EXPECT_NEAR(b[2], 500, 0.01);
  EXPECT_NEAR(b[1], 40, 0.01);
  EXPECT_NEAR(s[0], 590, 0.01);
  EXPECT_NEAR(s[2], 710, 0.01);
  // Two squares less their shared corner: two outer contours that meet
  // at two points, holding 3600 + 3600 - 2 * 900 units.
  double total = 0;
  for (double a : areas(*g.find("e"))) total += a;
  EXPECT_NEAR(total, 5400, 1);
}

TEST(Drawing, WarningsNameTheElement) {
  std::vector<SheetMessage> messages;
  GlyphCollection g = parse_svg_text(
      sheet("<style>g > .x{fill:red} .ok{fill:#000}</style>"
            "<g id='A'><rect width='10' height='10' clip-path='url(#c)'/>"
            "<text x='0' y='0'>A</text><image href='a.png' width='5' height='5'/>"
            "<rect x='20' width='10' height='10' fill='url(#grad)'/>"
            "<use href='other.svg#a'/></g>"
            "<path id='B' transform='scale(0)' d='M0 0 h10 v10 h-10 z'/>"
            "<path id='C' transform='rotate(' d='M0 0 h10 v10 h-10 z'/>"),
      [&](const SheetMessage& m) { messages.push_back(m); });
  EXPECT_THAT(chars_of(g), ElementsAre("A", "C"));
  const std::vector<std::string>& w = g.find("A")->warnings;
  ASSERT_EQ(w.size(), 5u);
  EXPECT_THAT(w[0], HasSubstr("<rect> at line 1"));
  EXPECT_THAT(w[0], HasSubstr("clip-path is not applied"));
  EXPECT_THAT(w[1], HasSubstr("<text> at line 1, column"));
  EXPECT_THAT(w[1], HasSubstr("text is not converted to outlines"));
  EXPECT_THAT(w[2], HasSubstr("an image is not drawn"));
  EXPECT_THAT(w[3], HasSubstr("gradient or pattern"));
  EXPECT_THAT(w[4], HasSubstr("use of another file"));
  EXPECT_THAT(g.find("C")->warnings, ElementsAre(HasSubstr("not a valid transform list")));
  // Beside each text its code and the values it names, the element's tag,
  // line and column apart.
  const std::vector<MessageCode>& codes = g.find("A")->warning_codes;
  ASSERT_EQ(codes.size(), 5u);
  using Param = std::pair<std::string, std::string>;
  EXPECT_EQ(codes[0].code, "sheet_not_applied");
  EXPECT_THAT(codes[0].params, testing::Contains(Param{"feature", "clip-path"}));
  EXPECT_EQ(codes[1].code, "sheet_text_not_drawn");
  EXPECT_THAT(codes[1].params,
              testing::IsSupersetOf({Param{"element_tag", "<text>"}, Param{"element_line", "1"}}));
  EXPECT_EQ(codes[4].code, "sheet_use_other_file");
  EXPECT_THAT(codes[4].params, testing::Contains(Param{"href", "other.svg#a"}));
  // A transform list that is not valid names its value.
  EXPECT_EQ(g.find("C")->warning_codes.at(0).code, "sheet_transform_not_valid");
  // The reporter hears the sheet's warning first, then every glyph's,
  // the left-out B included.
  ASSERT_EQ(messages.size(), 8u);
  EXPECT_EQ(messages[0].glyph, "");
  EXPECT_THAT(messages[0].text, HasSubstr("CSS selector 'g > .x' is not supported"));
  EXPECT_EQ(messages[6].glyph, "B");
  EXPECT_THAT(messages[6].text, HasSubstr("left out"));
  EXPECT_EQ(messages[6].code.code, "sheet_transform_left_out");
  EXPECT_EQ(messages[7].glyph, "C");
}

TEST(Drawing, PlainPathsKeepTheirSegments) {
  // Overlapping contours of one path filled non-zero stay as written.
  const char* d = "M0 0 h60 v60 h-60 z M30 30 h60 v60 h-60 z";
  GlyphCollection g = parse_svg_text(sheet(std::string("<path id='A' d='") + d + "'/>"));
  EXPECT_EQ(g.find("A")->path_data, d);
  EXPECT_EQ(g.find("A")->segments.size(), 10u);
  EXPECT_THAT(g.find("A")->warnings, IsEmpty());
}

}  // namespace
}  // namespace svg_parser
