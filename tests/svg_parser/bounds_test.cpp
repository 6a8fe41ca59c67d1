#include "font_app/svg_parser/bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "font_app/svg_parser/path_data.h"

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

}  // namespace
}  // namespace svg_parser
