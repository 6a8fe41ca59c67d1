#include "geometry/arc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace geometry {
namespace {

constexpr double kPi = std::numbers::pi;

Point on_cubic(Point p0, const Segment& c, double t) {
  const double mt = 1 - t;
  const double a = mt * mt * mt, b = 3 * t * mt * mt, d = 3 * t * t * mt, e = t * t * t;
  return {a * p0.x + b * c.points[0].x + d * c.points[1].x + e * c.points[2].x,
          a * p0.y + b * c.points[0].y + d * c.points[1].y + e * c.points[2].y};
}

// The largest distance of the drawn arc from the ellipse, in radii: each
// cubic sampled densely, measured as |(x/rx)^2 + (y/ry)^2 - 1| in the
// ellipse's frame.
double worst_radial_error(Point from, const std::vector<Segment>& segs, const ArcCentre& a,
                          double phi_deg) {
  const double phi = phi_deg * kPi / 180, cs = std::cos(phi), sn = std::sin(phi);
  double worst = 0;
  Point p0 = from;
  for (const Segment& s : segs) {
    for (int i = 0; i <= 64; ++i) {
      const Point p = on_cubic(p0, s, i / 64.0);
      const double dx = p.x - a.cx, dy = p.y - a.cy;
      const double u = (cs * dx + sn * dy) / a.rx, v = (-sn * dx + cs * dy) / a.ry;
      worst = std::max(worst, std::fabs(std::sqrt(u * u + v * v) - 1));
    }
    p0 = s.points[2];
  }
  return worst;
}

// The centre form against the implementation notes' conversion, for each
// combination of the flags, rotated ellipses and radii that must be scaled up.
TEST(Arc, CentreFormFollowsTheFlags) {
  struct Case {
    Point from, to;
    double rx, ry, phi;
    bool large, sweep;
    double cx, cy, rx_out, ry_out, theta1_deg, delta_deg;
  } cases[] = {
      // A circle of radius 10 through (0,0) and (10,10): the two centres are
      // (10,0) and (0,10); the flags pick one and the side of the sweep.
      {{0, 0}, {10, 10}, 10, 10, 0, false, false, 10, 0, 10, 10, 180, -90},
      {{0, 0}, {10, 10}, 10, 10, 0, false, true, 0, 10, 10, 10, -90, 90},
      {{0, 0}, {10, 10}, 10, 10, 0, true, false, 0, 10, 10, 10, -90, -270},
      {{0, 0}, {10, 10}, 10, 10, 0, true, true, 10, 0, 10, 10, 180, 270},
      // Radii too small: scaled up until the ellipse just reaches, a half turn.
      {{0, 0}, {20, 0}, 1, 1, 0, false, true, 10, 0, 10, 10, 180, 180},
      {{0, 0}, {40, 0}, 2, 1, 0, true, false, 20, 0, 20, 10, 180, -180},
      // Negative radii count as their absolute values.
      {{0, 0}, {20, 0}, -10, -10, 0, false, true, 10, 0, 10, 10, 180, 180},
      // An ellipse turned by 90 degrees: its long axis stands upright.
      {{0, 0}, {0, 40}, 20, 10, 90, false, true, 0, 20, 20, 10, 180, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y << " large " << c.large << " sweep "
                                    << c.sweep << " phi " << c.phi);
    ArcCentre a = arc_centre(c.from, c.rx, c.ry, c.phi, c.large, c.sweep, c.to);
    EXPECT_NEAR(a.cx, c.cx, 1e-9);
    EXPECT_NEAR(a.cy, c.cy, 1e-9);
    EXPECT_NEAR(a.rx, c.rx_out, 1e-9);
    EXPECT_NEAR(a.ry, c.ry_out, 1e-9);
    EXPECT_NEAR(std::remainder(a.theta1 * 180 / kPi - c.theta1_deg, 360), 0, 1e-9);
    EXPECT_NEAR(a.delta * 180 / kPi, c.delta_deg, 1e-9);

    std::vector<Segment> segs;
    append_arc(segs, c.from, c.rx, c.ry, c.phi, c.large, c.sweep, c.to);
    const int quarter_turns = static_cast<int>(std::ceil(std::fabs(c.delta_deg) / 90 - 1e-9));
    ASSERT_EQ(segs.size(), static_cast<size_t>(quarter_turns));
    EXPECT_EQ(segs.back().points[2], c.to);
    EXPECT_LT(worst_radial_error(c.from, segs, a, c.phi), 3e-4);
  }
}

TEST(Arc, DegenerateArcs) {
  std::vector<Segment> segs;
  append_arc(segs, {5, 5}, 10, 10, 0, false, true, {5, 5});  // equal end points: omitted
  EXPECT_TRUE(segs.empty());
  append_arc(segs, {0, 0}, 0, 10, 0, false, true, {5, 5});  // a zero radius: a line
  append_arc(segs, {5, 5}, 10, 0, 30, true, false, {9, 1});
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0], (Segment{'L', {{5, 5}}}));
  EXPECT_EQ(segs[1], (Segment{'L', {{9, 1}}}));
}

// A full circle from two half arcs: four cubics whose ends sit on the
// quadrant points, whose tangents there are axis-parallel, and whose largest
// radial error is the known 0.027 % of the radius of the best quarter-circle
// cubic.
TEST(Arc, ExactCircle) {
  std::vector<Segment> segs;
  append_arc(segs, {0, -100}, 100, 100, 0, false, true, {0, 100});
  append_arc(segs, {0, 100}, 100, 100, 0, false, true, {0, -100});
  ASSERT_EQ(segs.size(), 4u);
  const Point quadrants[] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(segs[i].points[2].x, quadrants[i].x, 1e-12);
    EXPECT_NEAR(segs[i].points[2].y, quadrants[i].y, 1e-12);
  }
  // First cubic from (0,-100) to (100,0): arms of 55.228... along the axes.
  const double k = 100 * 4.0 / 3.0 * (std::sqrt(2.0) - 1);
  EXPECT_NEAR(segs[0].points[0].x, k, 1e-9);
  EXPECT_NEAR(segs[0].points[0].y, -100, 1e-9);
  EXPECT_NEAR(segs[0].points[1].x, 100, 1e-9);
  EXPECT_NEAR(segs[0].points[1].y, -k, 1e-9);
  ArcCentre c{100, 100, 0, 0, 0, 0};
  const double err = worst_radial_error({0, -100}, segs, c, 0);
  EXPECT_GT(err, 2.6e-4);
  EXPECT_LT(err, 2.8e-4);
}

}  // namespace
}  // namespace geometry
