#include "font_app/svg_parser/bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "font_app/svg_parser/path_data.h"
#include "xorshift.h"

namespace svg_parser {
namespace {

std::vector<double> extremes(double p0, double p1, double p2, double p3) {
  CubicCandidates c = cubic_extremes(p0, p1, p2, p3);
  return std::vector<double>(c.begin(), c.end());
}

TEST(CubicExtremes, CandidatesInOrder) {
  // Ends first; then the roots in the order (-d1 + sqrt) / 2d2, (-d1 - sqrt) / 2d2.
  EXPECT_EQ(extremes(0, 10, 10, 0), (std::vector<double>{0, 0, 7.5}));
  EXPECT_EQ(extremes(0, 3, 6, 9), (std::vector<double>{0, 9}));            // a straight line
  EXPECT_EQ(extremes(0, 1, 1, 0), (std::vector<double>{0, 0, 0.75}));      // d2 = 0: one root
  EXPECT_EQ(extremes(0, 1, 0, 1), (std::vector<double>{0, 1, 0.5, 0.5}));  // double root twice
  std::vector<double> two = extremes(0, 10, -10, 0);
  ASSERT_EQ(two.size(), 4u);
  EXPECT_LT(two[2], -2.8);  // t ~ 0.789 comes first
  EXPECT_GT(two[3], 2.8);   // t ~ 0.211
  // Roots at exactly 0 or 1 add nothing.
  EXPECT_EQ(extremes(0, 0, 10, 10), (std::vector<double>{0, 10}));
  // The thresholds are absolute: a tiny bulge finds no root.
  EXPECT_EQ(extremes(0, 1e-11, 1e-11, 0), (std::vector<double>{0, 0}));
}

TEST(BboxOfSegments, Table) {
  struct Case {
    const char* d;
    BBox bbox;
  } cases[] = {
      {"", {0, 0, 0, 0}},
      {"Z z", {0, 0, 0, 0}},
      {"M5 7", {5, 7, 5, 7}},
      {"M0 0 C0 10 10 10 10 0", {0, 0, 10, 7.5}},
      {"M0 0 C3 3 6 6 9 9", {0, 0, 9, 9}},
      {"L10 20", {10, 20, 10, 20}},            // no move: (0, 0) does not count
      {"C10 20 10 20 10 20", {0, 0, 10, 20}},  // a cubic's start (0, 0) counts
      {"M5 5 L10 5 C20 -10 30 -10 40 5", {5, -6.25, 40, 5}},
      // After the close the cubic is measured from (10, 10), the last point
      // before the close, not from the move's (0, 0): its bulge reaches 25.
      {"M0 0 L10 0 L10 10 Z C10 30 20 30 20 10", {0, 0, 20, 25}},
  };
  for (const Case& c : cases) EXPECT_EQ(bbox_of_segments(parse_path(c.d)), c.bbox) << c.d;
}

// The bounds by the plain rule: every candidate of every segment, in order.
BBox bounds_of_every_candidate(const std::vector<Segment>& segments) {
  constexpr double inf = INFINITY;
  BBox b{inf, inf, -inf, -inf};
  bool any = false;
  auto take = [&](int axis, double v) {
    if (v < b[axis]) b[axis] = v;
    if (v > b[axis + 2]) b[axis + 2] = v;
  };
  Point run{0, 0};
  for (const Segment& s : segments) {
    if (s.cmd == 'M' || s.cmd == 'L') {
      run = s.points[0];
      take(0, run.x);
      take(1, run.y);
      any = true;
    } else if (s.cmd == 'C') {
      for (double x : cubic_extremes(run.x, s.points[0].x, s.points[1].x, s.points[2].x))
        take(0, x);
      for (double y : cubic_extremes(run.y, s.points[0].y, s.points[1].y, s.points[2].y))
        take(1, y);
      run = s.points[2];
      any = true;
    }
  }
  return any ? b : BBox{0, 0, 0, 0};
}

TEST(BboxOfSegments, SameBitsAsTakingEveryCandidate) {
  // Outlines like drawn ones: coordinates on a 0.01 grid, tangents that are
  // often flat at the ends (a control point level with its end point), and
  // zeros of both signs; compared bit for bit with the plain rule.
  XorShift next(0x2545F4914F6CDD1Dull);
  auto coordinate = [&](double near) {
    switch (next() % 8) {
      case 0:
        return near;  // level with the neighbour
      case 1:
        return (next() % 2) ? 0.0 : -0.0;
      case 2:
        return near + static_cast<double>(static_cast<int>(next() % 3) - 1) * 1e-13;
      default:
        return static_cast<double>(static_cast<int64_t>(next() % 60001) - 30000) / 100;
    }
  };
  // Rounding puts the computed extreme of these a few units in the last
  // place beyond the end point, and so beyond the bounds of all points.
  for (const char* d : {"M-31.74 0 C-24.65 0 -24.65 0 -24.65 0", "M0 27.85 C0 34.01 0 24 0 24",
                        "M-44.66 0 C-33.85 0 -20 0 -20 0"}) {
    const std::vector<Segment> segments = parse_path(d);
    const BBox got = bbox_of_segments(segments);
    const BBox want = bounds_of_every_candidate(segments);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof got), 0) << d;
  }
  for (int round = 0; round < 20000; ++round) {
    std::vector<Segment> segments;
    Point p{coordinate(0), coordinate(0)};
    segments.push_back({'M', {p}});
    const int count = 1 + static_cast<int>(next() % (round % 2 ? 3 : 12));
    for (int i = 0; i < count; ++i) {
      if (next() % 5 == 0) {
        p = {coordinate(p.x), coordinate(p.y)};
        segments.push_back({'L', {p}});
        continue;
      }
      Point end{coordinate(p.x), coordinate(p.y)};
      Point c2{coordinate(end.x), coordinate(end.y)};
      Point c1 = next() % 4 ? Point{coordinate(p.x), coordinate(p.y)} : c2;
      segments.push_back({'C', {c1, c2, end}});
      p = end;
    }
    const BBox got = bbox_of_segments(segments);
    const BBox want = bounds_of_every_candidate(segments);
    ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof got), 0)
        << "round " << round << ": " << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
  }
}

}  // namespace
}  // namespace svg_parser
