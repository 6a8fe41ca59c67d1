#include "font_app/svg_parser/path_data.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "font_app/svg_parser/bounds.h"
#include "xorshift.h"

namespace svg_parser {
namespace {

// Segments as a compact text: "M 10 20 | L 30 40 | C 0 10 10 10 10 0 | Z".
std::string describe(const std::vector<Segment>& segments) {
  std::string out;
  for (const Segment& s : segments) {
    if (!out.empty()) out += " | ";
    out += s.cmd;
    for (const Point& p : s.points) out += fmt::format(" {} {}", p.x, p.y);
  }
  return out;
}

TEST(Tokenize, SplitsCommandsAndNumbers) {
  struct Case {
    const char* d;
    std::vector<std::string_view> tokens;
  } cases[] = {
      {"M10,20L30,40", {"M", "10", "20", "L", "30", "40"}},
      {"10-20", {"10", "-20"}},
      {"1.5.5", {"1.5", ".5"}},
      {"2e", {"2"}},
      {"2e+", {"2"}},
      {"1E+3", {"1E+3"}},
      {"1e5.5", {"1e5", ".5"}},
      {"1.e3", {"1.e3"}},
      {"-.5e-2", {"-.5e-2"}},
      {"+-5 - . x", {"-5"}},
      {"mZzaAtT", {"m", "Z", "z", "a", "A", "t", "T"}},
      {"e5 E5 B7 x", {"5", "5", "7"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(_tokenize(c.d), c.tokens) << c.d;
}

TEST(ParsePath, CommandTable) {
  struct Case {
    const char* d;
    const char* segments;
  } cases[] = {
      {"M10,20L30,40", "M 10 20 | L 30 40"},
      {"m10 20 5 5", "M 10 20 | L 15 25"},
      {"M10 20 h5 v 5 H0 z m1 1", "M 10 20 | L 15 20 | L 15 25 | L 0 25 | Z | M 11 21"},
      {"M0 5 H10 20", "M 0 5 | L 10 5 | L 20 5"},
      {"M0 0 V10 20", "M 0 0 | L 0 10 | L 0 20"},
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M 0 0 | C 0 10 10 10 10 0 | C 10 -10 20 -10 20 0"},
      {"M0 0 C0 10 10 10 10 0 L20 0 S30 10 40 0",
       "M 0 0 | C 0 10 10 10 10 0 | L 20 0 | C 20 0 30 10 40 0"},
      {"M0 0 C0 10 10 10 10 0 Q1 2 S30 10 40 0", "M 0 0 | C 0 10 10 10 10 0 | C 10 -10 30 10 40 0"},
      {"M0 0 Q3 3 6 0", "M 0 0 | C 2 2 4 2 6 0"},
      // An arc is drawn as cubics, a quarter turn or less each, ending
      // exactly at its end point.
      {"M0 0 L10 0 A5 5 0 0 1 20 0 L30 0",
       "M 0 0 | L 10 0 | C 10 -2.761423749153966 12.238576250846032 -4.999999999999999 "
       "14.999999999999998 -5 | C 17.761423749153966 -5 20 -2.761423749153968 20 0 | L 30 0"},
      // Flags may stand without separators; a zero radius draws a line, equal
      // end points nothing; a flag other than 0 or 1 drops the arc.
      {"M0 0 a0 5 0 0110 0 A5 5 0 1 1 10 0 A5 5 0 2 1 0 0 L1 1", "M 0 0 | L 10 0 | L 1 1"},
      {"M0 0 C1 2 3 L4 5", "M 0 0 | L 4 5"},
      {"1 2 M5 5", "M 5 5"},
      {"M0 0 L1e1 .5", "M 0 0 | L 10 0.5"},
      {"M0 0 l10-10", "M 0 0 | L 10 -10"},
      {"L10 20", "L 10 20"},
      {"", ""},
      {"no commands 1 2 3", ""},
      // Relative cubic, smooth cubic and quadratic: offsets from the point
      // where the command began, also for the control points.
      {"M10 10 c0 10 10 10 10 0 s10 -10 10 0", "M 10 10 | C 10 20 20 20 20 10 | C 20 0 30 0 30 10"},
      {"M10 10 q3 3 6 0", "M 10 10 | C 12 12 14 12 16 10"},
      // Implicit repetition of a cubic; a short second group is dropped.
      {"M0 0 C1 1 2 2 3 3 4 4 5 5 6 6 7 7", "M 0 0 | C 1 1 2 2 3 3 | C 4 4 5 5 6 6"},
      // A quadratic, a close, an arc and a smooth quadratic clear the
      // remembered control point.
      {"M0 0 C0 10 10 10 10 0 Q10 5 20 0 S30 10 40 0",
       "M 0 0 | C 0 10 10 10 10 0 | C 10 3.333333333333333 13.333333333333334 3.333333333333333 "
       "20 0 | C 20 0 30 10 40 0"},
      {"M0 0 C0 10 10 10 10 0 A1 1 0 0 0 10 2 S30 10 40 0",
       "M 0 0 | C 0 10 10 10 10 0 | C 9.447715250169207 0 9 0.44771525016920655 9 "
       "0.9999999999999999 | C 9 1.5522847498307932 9.447715250169207 2 10 2 | "
       "C 10 2 30 10 40 0"},
      {"M0 0 C0 10 10 10 10 0 T20 0 S30 10 40 0",
       "M 0 0 | C 0 10 10 10 10 0 | C 10 0 13.333333333333334 0 20 0 | C 20 0 30 10 40 0"},
      // A smooth quadratic reflects the last quadratic's control point, or
      // the previous smooth quadratic's; after any other command its control
      // point is the current point.
      {"M0 0 Q5 10 10 0 T20 0 t10 0",
       "M 0 0 | C 3.333333333333333 6.666666666666666 6.666666666666667 6.666666666666666 10 0 | "
       "C 13.333333333333332 -6.666666666666666 16.666666666666668 -6.666666666666666 20 0 | "
       "C 23.333333333333332 6.666666666666666 26.666666666666668 6.666666666666666 30 0"},
      {"M0 0 L3 0 T6 0 T", "M 0 0 | L 3 0 | C 3 0 4 0 6 0"},
      // An "m" after a close is relative to the subpath start.
      {"M5 5 L10 10 Z m1 1", "M 5 5 | L 10 10 | Z | M 6 6"},
      // Numbers after a close are skipped up to the next command.
      {"M0 0 L1 1 Z 5 5 L2 2", "M 0 0 | L 1 1 | Z | L 2 2"},
      // Commands with no numbers are dropped.
      {"M L H V C S Q L3 4", "L 3 4"},
      {"M0 0 V 1 2", "M 0 0 | L 0 1 | L 0 2"},
      {"M0 0 C", "M 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(describe(parse_path(c.d)), c.segments);
  }
}

TEST(ParsePath, LoneNumberAfterMoveOrLineFails) {
  const char* cases[] = {"M10 20 30", "M10", "M0 0 L5", "m1", "M0 0 l1 2 3", "M0 0 L1 2 3 4 5"};
  for (const char* d : cases) EXPECT_THROW(parse_path(d), PathDataError) << d;
}

TEST(ParsePath, OverflowToInfinityFails) {
  const char* cases[] = {
      "M1e999 0",                                 // a number beyond the double range
      "M0 0 A1e400 1 0 0 1 2 2",                  // also inside a skipped arc
      "M1e308 0 l1e308 0",                        // a relative sum
      "M-1e308 0 h-1e308",                        // a relative horizontal line
      "M0 0 C0 0 1e308 0 1e308 0 S-1e308 0 0 0",  // a reflected control point
      "M-1e308 0 Q1e308 0 0 0",                   // a raised quadratic
  };
  for (const char* d : cases) EXPECT_THROW(parse_path(d), PathDataError) << d;
}

TEST(ParsePath, NumbersAreCorrectlyRounded) {
  auto first = [](const char* d) { return parse_path(d).at(0).points.at(0); };
  // Below the normal range: the nearest subnormal, or zero.
  Point p = first("M4e-320 1e-400");
  EXPECT_EQ(p.x, 4e-320);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_FALSE(std::signbit(p.y));
  EXPECT_TRUE(std::signbit(first("M-1e-400 0").x));
  // Halfway cases and long mantissas round to the nearest double.
  EXPECT_EQ(first("M2.2250738585072011e-308 0.1").x, 2.2250738585072011e-308);
  EXPECT_EQ(first("M9007199254740993 0").x, 9007199254740992.0);
  EXPECT_EQ(first("M0.30000000000000004441 0").x, 0.30000000000000004);
  EXPECT_EQ(first("M1.7976931348623157e308 0").x, 1.7976931348623157e308);
}

TEST(ParsePath, NumbersMatchStrtodAcrossShapes) {
  // Pseudo-random decimal texts of many shapes: short and long mantissas,
  // leading zeros, exponents around the limits of exact conversion.
  XorShift next(0x9E3779B97F4A7C15ull);
  for (int i = 0; i < 20000; ++i) {
    std::string text = (next() % 3 == 0) ? "-" : "";
    int int_digits = static_cast<int>(next() % 12);
    int frac_digits = static_cast<int>(next() % (int_digits == 0 ? 20 : 12)) + (int_digits == 0);
    for (int k = 0; k < int_digits; ++k) text += static_cast<char>('0' + next() % 10);
    if (frac_digits > 0) text += '.';
    for (int k = 0; k < frac_digits; ++k)
      text += static_cast<char>('0' + next() % (k < 3 ? 2 : 10));
    if (next() % 2) text += fmt::format("e{}", static_cast<int>(next() % 80) - 40);
    double expected = std::strtod(text.c_str(), nullptr);
    double got = parse_path("M" + text + " 0").at(0).points.at(0).x;
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
    // The same number as the very last bytes of the text.
    got = parse_path("M0 " + text).at(0).points.at(0).y;
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  }
}

TEST(ParsePath, ReadsExactlyTheGivenText) {
  // Bytes after the view are not part of it, whatever they are.
  const char buffer[] = "M1 2 L3 45";
  EXPECT_EQ(describe(parse_path(std::string_view(buffer, 9))), "M 1 2 | L 3 4");
  // A NUL byte inside the text is skipped like any other separator.
  EXPECT_EQ(describe(parse_path(std::string_view("M1 2\0L3 4", 9))), "M 1 2 | L 3 4");
  EXPECT_EQ(describe(parse_path(std::string_view("M1\0002", 4))), "M 1 2");
  // Long path data (longer than any fixed scratch space) reads the same.
  std::string longer = "M0 0";
  for (int i = 0; i < 2000; ++i) longer += " l1.25-0.5";
  std::vector<Segment> segments = parse_path(longer);
  ASSERT_EQ(segments.size(), 2001u);
  EXPECT_EQ(segments.back().points.at(0), (Point{2500, -1000}));
}

TEST(ParsePath, TinyValuesGiveUsableBounds) {
  // Underflowing coordinates load as zeros and subnormals, never as failures.
  auto segs = parse_path("M0 0 L1e-400 4e-320 L10 10");
  BBox b = bbox_of_segments(segs);
  EXPECT_EQ(b, (BBox{0, 0, 10, 10}));
}

}  // namespace
}  // namespace svg_parser
