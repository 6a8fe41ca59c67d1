// The Type 2 charstring reader: every path operator, the width operand,
// hints skipped, exact bounds, and malformed programs.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "font_test_support.h"
#include "opentype/charstring_reader.h"

namespace opentype {
namespace {

using test_support::T2;

class PathText : public CharstringPathSink {
 public:
  void moveTo(double x, double y) override { add(fmt::format("M{} {}", x, y)); }
  void lineTo(double x, double y) override { add(fmt::format("L{} {}", x, y)); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    add(fmt::format("C{} {} {} {} {} {}", x1, y1, x2, y2, x3, y3));
  }
  void closePath() override { add("Z"); }
  std::string text;

 private:
  void add(const std::string& s) { text += text.empty() ? s : " " + s; }
};

T2 args(std::initializer_list<int> values) {
  T2 t;
  for (int v : values) t.n(v);
  return t;
}

T2& operator<<(T2& t, std::initializer_list<int> values) {
  for (int v : values) t.n(v);
  return t;
}

Charstring program(std::initializer_list<int> moveAndOps, std::initializer_list<int> body, int op) {
  T2 t = args(moveAndOps);
  t.op(21) << body;
  t.op(op).op(14);
  return t;
}

TEST(CharstringReader, PathOperators) {
  const struct {
    const char* what;
    Charstring program;
    const char* path;
  } cases[] = {
      {"rlineto pairs", program({10, 20}, {5, 5, -5, 10}, 5), "M10 20 L15 25 L10 35 Z"},
      {"hlineto alternates", program({10, 20}, {30, 40, -30}, 6), "M10 20 L40 20 L40 60 L10 60 Z"},
      {"vlineto alternates", program({0, 0}, {10, 20}, 7), "M0 0 L0 10 L20 10 Z"},
      {"rrcurveto", program({0, 0}, {10, 0, 20, 10, 0, 20}, 8), "M0 0 C10 0 30 10 30 30 Z"},
      {"hvcurveto", program({0, 0}, {10, 20, 30, 40}, 31), "M0 0 C10 0 30 30 30 70 Z"},
      {"hvcurveto with final dx", program({0, 0}, {10, 20, 30, 40, 5}, 31),
       "M0 0 C10 0 30 30 35 70 Z"},
      {"vhcurveto alternates", program({0, 0}, {10, 20, 30, 40, 50, 60, 70, 80}, 30),
       "M0 0 C0 10 20 40 60 40 C110 40 170 110 170 190 Z"},
      {"hhcurveto with dy1", program({0, 0}, {5, 10, 20, 30, 40}, 27), "M0 0 C10 5 30 35 70 35 Z"},
      {"vvcurveto with dx1", program({0, 0}, {5, 10, 20, 30, 40}, 26), "M0 0 C5 10 25 40 25 80 Z"},
      {"rcurveline", program({0, 0}, {1, 2, 3, 4, 5, 6, 10, 0}, 24), "M0 0 C1 2 4 6 9 12 L19 12 Z"},
      {"rlinecurve", program({0, 0}, {10, 0, 1, 2, 3, 4, 5, 6}, 25),
       "M0 0 L10 0 C11 2 14 6 19 12 Z"},
      {"flex", program({0, 0}, {10, 10, 10, 10, 10, 0, 10, 0, 10, -10, 10, -10, 50}, 0x0C23),
       "M0 0 C10 10 20 20 30 20 C40 20 50 10 60 0 Z"},
      {"hflex", program({0, 0}, {10, 10, 20, 10, 10, 10, 10}, 0x0C22),
       "M0 0 C10 0 20 20 30 20 C40 20 50 0 60 0 Z"},
      {"hflex1", program({0, 0}, {10, 5, 10, 5, 10, 10, 10, 5, 10}, 0x0C24),
       "M0 0 C10 5 20 10 30 10 C40 10 50 15 60 0 Z"},
      {"flex1 ends horizontally",
       program({0, 0}, {10, 5, 10, 5, 10, 0, 10, -5, 10, -3, 10}, 0x0C25),
       "M0 0 C10 5 20 10 30 10 C40 5 50 2 60 0 Z"},
      {"flex1 ends vertically", program({0, 0}, {5, 10, 5, 10, 0, 10, -5, 10, -3, 10, 10}, 0x0C25),
       "M0 0 C5 10 10 20 10 30 C5 40 2 50 0 60 Z"},
      {"two contours, moves relative to the last point",
       T2(args({0, 0})).op(21).n(10).op(6).n(5).op(4).n(10).op(7).op(14),
       "M0 0 L10 0 Z M10 5 L10 15 Z"},
      {"a moveto alone draws nothing", T2(args({5, 5})).op(21).op(14), ""},
      {"16.16 fixed and int16 operands",
       [] {
         Charstring c = args({0, 0}).op(21);
         c.insert(c.end(), {255, 0x00, 0x01, 0x80, 0x00});  // 1.5
         c.insert(c.end(), {28, 0xF8, 0x30});               // -2000
         c.insert(c.end(), {5, 14});
         return c;
       }(),
       "M0 0 L1.5 -2000 Z"},
  };
  for (const auto& c : cases) {
    PathText sink;
    read_charstring(c.program, &sink);
    EXPECT_EQ(sink.text, c.path) << c.what;
  }
}

TEST(CharstringReader, WidthComesFromTheFirstStackClearingOperator) {
  const struct {
    const char* what;
    Charstring program;
    std::optional<double> width;
    const char* path;
  } cases[] = {
      {"rmoveto with width", T2(args({500, 10, 20})).op(21).n(5).op(6).op(14), 500,
       "M10 20 L15 20 Z"},
      {"rmoveto without width", T2(args({10, 20})).op(21).n(5).op(6).op(14), std::nullopt,
       "M10 20 L15 20 Z"},
      {"hmoveto with width", T2(args({-20, 10})).op(22).n(5).op(7).op(14), -20, "M10 0 L10 5 Z"},
      {"vmoveto without width", T2(args({10})).op(4).n(5).op(7).op(14), std::nullopt,
       "M0 10 L0 15 Z"},
      {"endchar with width only", T2(args({300})).op(14), 300, ""},
      {"endchar alone", T2().op(14), std::nullopt, ""},
      {"stems, a mask and the width",
       [] {
         Charstring c = T2(args({500, 0, 50, 100, 50})).op(18).n(10).n(20).op(23).op(19);
         c.push_back(0xE0);  // three stems: one mask byte
         const Charstring rest = T2(args({0, 0})).op(21).n(10).n(10).op(5).op(14);
         c.insert(c.end(), rest.begin(), rest.end());
         return c;
       }(),
       500, "M0 0 L10 10 Z"},
      {"hintmask after an implied vstem",
       [] {
         Charstring c = T2(args({0, 50, 100, 50})).op(1).n(10).n(20).n(40).n(20).op(19);
         c.push_back(0xF0);  // four stems: one mask byte
         const Charstring rest = T2(args({1, 2})).op(21).n(10).op(6).op(14);
         c.insert(c.end(), rest.begin(), rest.end());
         return c;
       }(),
       std::nullopt, "M1 2 L11 2 Z"},
  };
  for (const auto& c : cases) {
    PathText sink;
    EXPECT_EQ(read_charstring(c.program, &sink).width, c.width) << c.what;
    EXPECT_EQ(sink.text, c.path) << c.what;
  }
}

TEST(CharstringReader, BoundsFollowTheCurveNotItsControlPoints) {
  const auto b = charstring_bounds(program({0, 0}, {0, 100, 100, 0, 0, -100}, 8));
  ASSERT_TRUE(b.has_value());
  EXPECT_DOUBLE_EQ(b->xMin, 0);
  EXPECT_DOUBLE_EQ(b->yMin, 0);
  EXPECT_DOUBLE_EQ(b->xMax, 100);
  EXPECT_DOUBLE_EQ(b->yMax, 75);  // the control points reach 100
  EXPECT_FALSE(charstring_bounds(T2(args({500, 5, 5})).op(21).op(14)).has_value());
  EXPECT_FALSE(charstring_bounds(T2(args({500})).op(14)).has_value());
}

TEST(CharstringReader, MalformedProgramsAreErrors) {
  const struct {
    const char* what;
    Charstring program;
    const char* message;
  } cases[] = {
      {"no endchar", T2(args({0, 0})).op(21), "does not end with endchar"},
      {"empty program", {}, "does not end with endchar"},
      {"line before a move", T2(args({5, 5})).op(5).op(14), "before the first moveto"},
      {"subroutine call", T2(args({0})).op(10).op(14), "subroutine calls are not supported"},
      {"seac", T2(args({0, 0, 0, 65, 66})).op(14), "seac"},
      {"truncated number", Charstring{28, 0x01}, "runs past the end"},
      {"odd rlineto", T2(args({0, 0})).op(21).n(5).op(5).op(14), "rlineto"},
      {"arithmetic operator", T2(args({1, 2})).op(0x0C0A).op(14), "unsupported operator 12 10"},
      {"stack overflow",
       [] {
         T2 t;
         for (int i = 0; i < 49; ++i) t.n(1);
         return t.op(14).bytes();
       }(),
       "more than 48 operands"},
  };
  for (const auto& c : cases) {
    try {
      read_charstring(c.program, nullptr);
      ADD_FAILURE() << "no error for " << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// The builder runs every charstring it is given through the reader, so any
// byte sequence must end in a result or a runtime_error, never in a crash.
TEST(CharstringReader, ArbitraryBytesEndInAResultOrAnError) {
  std::mt19937 random(4);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 80);
  int read = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    Charstring program(length(random));
    for (auto& b : program) b = static_cast<uint8_t>(byte(random));
    if (i % 2) program.push_back(14);
    try {
      charstring_bounds(program);
      ++read;
    } catch (const std::runtime_error&) {
      ++refused;
    }
  }
  EXPECT_EQ(read + refused, 20000);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace opentype
