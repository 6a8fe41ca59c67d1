// Unions of filled outlines: which contours keep their curves and what the
// union leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/fill.h"

namespace {

using geometry::combine_ink;
using geometry::Contour;
using geometry::FillRule;
using geometry::Ink;
using geometry::Point;
using geometry::Segment;

// A circle of four cubics, clockwise on a y-down page (the direction the
// union gives outer contours), ending `miss` away from where it began.
std::vector<Segment> circle(double cx, double cy, double r, double miss = 0) {
  const double k = 0.5523 * r;
  return {Segment{'M', {{cx + r, cy}}},
          Segment{'C', {{cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}}},
          Segment{'C', {{cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}}},
          Segment{'C', {{cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}}},
          Segment{'C', {{cx + k, cy - r}, {cx + r, cy - k}, {cx + r + miss, cy - miss}}},
          Segment{'Z', {}}};
}

std::vector<Segment> rect(double x0, double y0, double x1, double y1) {
  return {Segment{'M', {{x0, y0}}}, Segment{'L', {{x1, y0}}}, Segment{'L', {{x1, y1}}},
          Segment{'L', {{x0, y1}}}, Segment{'Z', {}}};
}

std::vector<Segment> join(std::vector<Segment> a, const std::vector<Segment>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

size_t count(const std::vector<Segment>& s, char cmd) {
  size_t n = 0;
  for (const Segment& seg : s) n += seg.cmd == cmd;
  return n;
}

// Whether `part` appears in `whole` as one run of segments.
bool contains_run(const std::vector<Segment>& whole, const std::vector<Segment>& part) {
  for (size_t i = 0; i + part.size() <= whole.size(); ++i)
    if (std::equal(part.begin(), part.end(), whole.begin() + i)) return true;
  return false;
}

// A colon whose dots end 1e-14 off their start (relative path data under a
// transform), alone and next to a union elsewhere in the glyph: the curves
// are kept exactly as written, under either fill rule.
TEST(Fill, ContoursThatCrossNothingKeepTheirCurves) {
  const auto dot1 = circle(50, 40, 12, 1e-14);
  const auto dot2 = circle(50, 120, 12, -1e-14);
  const auto colon = join(dot1, dot2);
  for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    const auto out = combine_ink({Ink{colon, rule, {}}}, 0.02);
    EXPECT_EQ(out, colon);
    EXPECT_EQ(count(out, 'C'), 8u);
  }
  // Two overlapping bars are united; the dot beside them stays as drawn.
  const auto bars = join(rect(100, 0, 120, 100), rect(100, 80, 180, 100));
  const auto out =
      combine_ink({Ink{bars, FillRule::NonZero, {}}, Ink{dot1, FillRule::NonZero, {}}}, 0.02);
  EXPECT_TRUE(contains_run(out, dot1));
  EXPECT_EQ(count(out, 'M'), 2u);
  EXPECT_EQ(count(out, 'C'), 4u);  // the L of the bars is fitted with lines only
}

std::vector<Point> polygon_of(const std::vector<Segment>& segs, size_t& i) {
  std::vector<Point> poly{segs[i].points[0]};
  for (++i; i < segs.size() && segs[i].cmd != 'Z'; ++i) {
    const Segment& s = segs[i];
    if (s.cmd == 'C') {
      const Point p0 = poly.back();
      for (int k = 1; k <= 8; ++k) {
        const double t = k / 8.0, mt = 1 - t;
        const double a = mt * mt * mt, b = 3 * t * mt * mt, c = 3 * t * t * mt, d = t * t * t;
        poly.push_back({a * p0.x + b * s.points[0].x + c * s.points[1].x + d * s.points[2].x,
                        a * p0.y + b * s.points[0].y + c * s.points[1].y + d * s.points[2].y});
      }
    } else {
      poly.push_back(s.points[0]);
    }
  }
  ++i;  // the close
  return poly;
}

// A 301-point star polygon under the even-odd rule crosses itself tens of
// thousands of times; what remains has no contour that is degenerate or
// thinner than the tolerance, and a count a font can carry.
TEST(Fill, CrossingEvenOddStarLeavesNoSlivers) {
  const int n = 301, step = 150;
  std::vector<Segment> star;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i * step / n;
    star.push_back(
        Segment{i == 0 ? 'M' : 'L', {{500 + 250 * std::sin(a), 350 - 250 * std::cos(a)}}});
  }
  star.push_back(Segment{'Z', {}});
  const double tolerance = 700.0 / 7000;
  const auto out = combine_ink({Ink{star, FillRule::EvenOdd, {}}}, tolerance);
  const size_t contours = count(out, 'M');
  EXPECT_GT(contours, 0u);
  EXPECT_LT(contours, 1500u);
  for (size_t i = 0; i < out.size();) {
    ASSERT_EQ(out[i].cmd, 'M');
    const auto poly = polygon_of(out, i);
    ASSERT_GE(poly.size(), 3u);
    double twice_area = 0, perimeter = 0;
    for (size_t k = 0; k < poly.size(); ++k) {
      const Point a = poly[k], b = poly[(k + 1) % poly.size()];
      twice_area += a.x * b.y - b.x * a.y;
      perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    EXPECT_GE(std::fabs(twice_area) / perimeter, tolerance * 0.5) << "contour " << i;
  }
}

// Contours that cross nothing, many of them (enough that each is compared
// only with those whose boxes reach it): each is kept when ink lies on one
// side of it only, outer contours running positive and holes negative.
// Under the even-odd rule the nesting depth alone decides.
TEST(Fill, ManySeparateContoursAreToldApartByWhatSurroundsThem) {
  auto square = [](std::vector<Segment>& s, double x, double y, double size, bool reversed) {
    auto r = reversed ? rect(x + size, y, x, y + size) : rect(x, y, x + size, y + size);
    s.insert(s.end(), r.begin(), r.end());
  };
  struct Case {
    const char* what;
    std::vector<Segment> segments;
    size_t outer_nonzero, holes_nonzero, outer_even_odd, holes_even_odd;
  };
  std::vector<Case> cases;
  {
    // A plate with a 12 x 12 grid of squares on it, every other one drawn
    // the other way round (a hole; the rest only cover ink twice), and a
    // row of reversed squares beside it (ink of their own).
    Case c{"a perforated plate", rect(0, 0, 1300, 1300), 13, 72, 13, 144};
    for (int i = 0; i < 144; ++i)
      square(c.segments, 50 + i % 12 * 100, 50 + i / 12 * 100, 40, (i + i / 12) % 2 == 0);
    for (int i = 0; i < 12; ++i) square(c.segments, 50 + i * 100, 1400, 40, true);
    cases.push_back(std::move(c));
  }
  {
    // Every hole holds an island.
    Case c{"islands in the holes", rect(0, 0, 1300, 1300), 145, 144, 145, 144};
    for (int i = 0; i < 144; ++i) {
      square(c.segments, 50 + i % 12 * 100, 50 + i / 12 * 100, 40, true);
      square(c.segments, 60 + i % 12 * 100, 60 + i / 12 * 100, 20, false);
    }
    cases.push_back(std::move(c));
  }
  {
    // Stripes across the glyph, each with four holes.
    Case c{"perforated stripes", {}, 40, 160, 40, 160};
    for (int i = 0; i < 40; ++i) {
      auto stripe = rect(0, i * 100, 1000, i * 100 + 60);
      c.segments.insert(c.segments.end(), stripe.begin(), stripe.end());
      for (int k = 0; k < 4; ++k) square(c.segments, 100 + k * 200, i * 100 + 10, 40, true);
    }
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
      const auto out = combine_ink({Ink{c.segments, rule, {}}}, 0.02);
      size_t outer = 0, holes = 0;
      for (size_t i = 0; i < out.size();) {
        const auto poly = polygon_of(out, i);
        double twice_area = 0;
        for (size_t k = 0; k < poly.size(); ++k) {
          const Point a = poly[k], b = poly[(k + 1) % poly.size()];
          twice_area += a.x * b.y - b.x * a.y;
        }
        (twice_area > 0 ? outer : holes) += 1;
      }
      const bool nonzero = rule == FillRule::NonZero;
      EXPECT_EQ(outer, nonzero ? c.outer_nonzero : c.outer_even_odd) << "nonzero " << nonzero;
      EXPECT_EQ(holes, nonzero ? c.holes_nonzero : c.holes_even_odd) << "nonzero " << nonzero;
    }
  }
}

}  // namespace
