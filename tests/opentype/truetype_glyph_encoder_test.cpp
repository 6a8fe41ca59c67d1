// The TrueType glyph encoder: points and on/off-curve flags, the contour
// rules, and the 16-bit limits of the glyf table.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "opentype/encoders.h"

namespace opentype {
namespace {

using Contours = std::vector<std::vector<GlyphPoint>>;

GlyphPoint on(int x, int y) {
  return {x, y, true};
}
GlyphPoint off(int x, int y) {
  return {x, y, false};
}

struct Case {
  const char* name;
  std::function<void(TrueTypeGlyphEncoder&)> draw;
  Contours expected;
};

TEST(TrueTypeGlyphEncoder, CollectsPointsAndFlags) {
  const Case cases[] = {
      {"nothing drawn", [](TrueTypeGlyphEncoder&) {}, {}},
      {"triangle",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.lineTo({100, 0}), e.lineTo({50, 80}), e.closePath();
       },
       {{on(0, 0), on(100, 0), on(50, 80)}}},
      {"a last point on top of the first is dropped",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.lineTo({100, 0}), e.lineTo({50, 80}), e.lineTo({0, 0});
         e.closePath();
       },
       {{on(0, 0), on(100, 0), on(50, 80)}}},
      {"quadratic segment",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.qCurveTo(Point{50, 100}, Point{100, 0}), e.closePath();
       },
       {{on(0, 0), off(50, 100), on(100, 0)}}},
      {"spline with an implied on-curve point",
       [](TrueTypeGlyphEncoder& e) {
         const Point offs[] = {{0, 100}, {100, 100}};
         e.moveTo({0, 0}), e.qCurveTo(offs, {100, 0}), e.closePath();
       },
       {{on(0, 0), off(0, 100), off(100, 100), on(100, 0)}}},
      {"a curve back to the start keeps its control point",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.lineTo({100, 0}), e.qCurveTo(Point{50, 100}, Point{0, 0});
         e.closePath();
       },
       {{on(0, 0), on(100, 0), off(50, 100)}}},
      {"an open contour is closed",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.lineTo({100, 0}), e.lineTo({50, 80}), e.endPath();
       },
       {{on(0, 0), on(100, 0), on(50, 80)}}},
      {"zero-length lines are dropped",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.lineTo({0, 0}), e.lineTo({100, 0}), e.lineTo({100, 0});
         e.qCurveTo(Point{100, 0}, Point{100, 0}), e.lineTo({50, 80}), e.closePath();
       },
       {{on(0, 0), on(100, 0), on(50, 80)}}},
      {"contours of one place are dropped",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({5, 5}), e.closePath();
         e.moveTo({7, 7}), e.lineTo({7, 7}), e.endPath();
         e.moveTo({0, 0}), e.lineTo({10, 0}), e.closePath();
         e.moveTo({9, 9});
         e.moveTo({1, 1}), e.lineTo({2, 2}), e.lineTo({1, 1}), e.closePath();
       },
       {{on(0, 0), on(10, 0)}, {on(1, 1), on(2, 2)}}},
      {"a moveTo ends the contour under way; an unfinished one is left out",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({0, 0}), e.lineTo({10, 0});
         e.moveTo({20, 0}), e.lineTo({30, 0}), e.lineTo({30, 10});
       },
       {{on(0, 0), on(10, 0)}}},
      {"16-bit extremes are fine",
       [](TrueTypeGlyphEncoder& e) {
         e.moveTo({-32768, 0}), e.lineTo({-1, 32767}), e.lineTo({-1, 0}), e.closePath();
       },
       {{on(-32768, 0), on(-1, 32767), on(-1, 0)}}},
  };
  for (const auto& c : cases) {
    TrueTypeGlyphEncoder enc;
    c.draw(enc);
    EXPECT_EQ(enc.glyph().contours, c.expected) << c.name;
  }
}

TEST(TrueTypeGlyphEncoder, EmptyGlyphAndBounds) {
  TrueTypeGlyphEncoder empty;
  EXPECT_TRUE(empty.glyph().empty());

  TrueTypeGlyphEncoder enc;
  enc.moveTo({10, -20});
  enc.qCurveTo(Point{60, 90}, Point{110, -20});
  enc.closePath();
  auto b = enc.glyph().bounds();
  EXPECT_EQ(b.xMin, 10);
  EXPECT_EQ(b.yMin, -20);
  EXPECT_EQ(b.xMax, 110);
  EXPECT_EQ(b.yMax, 90);  // control points count
}

void expect_error(const std::function<void(TrueTypeGlyphEncoder&)>& draw, const std::string& text,
                  const char* name) {
  TrueTypeGlyphEncoder enc;
  try {
    draw(enc);
    ADD_FAILURE() << name << ": no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << name << ": " << e.what();
  }
}

TEST(TrueTypeGlyphEncoder, RejectsWhatTheGlyfTableCannotHold) {
  const std::string range = "outside the 16-bit range";
  const std::string apart = "too far apart";
  expect_error([](auto& e) { e.moveTo({32768, 0}); }, range, "moveTo x");
  expect_error([](auto& e) { e.moveTo({0, -32769}); }, range, "moveTo y");
  expect_error([](auto& e) { e.moveTo({0, 0}), e.lineTo({0, 40000}); }, range, "lineTo");
  expect_error(
      [](auto& e) {
        e.moveTo({0, 0}), e.qCurveTo(Point{-40000, 0}, Point{1, 1});
      },
      range, "off-curve point");
  expect_error(
      [](auto& e) {
        e.moveTo({-20000, 0}), e.lineTo({20000, 0});
      },
      apart, "step within a contour");
  expect_error(
      [](auto& e) {
        e.moveTo({-20000, 0}), e.lineTo({-19000, 0}), e.lineTo({-19000, 10}), e.closePath();
        e.moveTo({20000, 0}), e.lineTo({21000, 0}), e.closePath();
      },
      apart, "step between contours");
  expect_error(
      [](auto& e) {
        e.moveTo({0, 0}), e.curveTo({1, 1}, {2, 2}, {3, 3});
      },
      "curve converter", "cubic");
  expect_error([](auto& e) { e.lineTo({1, 1}); }, "without a moveTo", "line first");
}

TEST(TrueTypeGlyphEncoder, AFailedCallKeepsWhatCameBefore) {
  TrueTypeGlyphEncoder enc;
  enc.moveTo({0, 0});
  enc.lineTo({100, 0});
  EXPECT_THROW(enc.lineTo({100, 50000}), std::runtime_error);
  enc.lineTo({100, 100});
  enc.closePath();
  EXPECT_EQ(enc.glyph().contours, (Contours{{on(0, 0), on(100, 0), on(100, 100)}}));
}

}  // namespace
}  // namespace opentype
