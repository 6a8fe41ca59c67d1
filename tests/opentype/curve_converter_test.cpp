// The cubic-to-quadratic converter and the contour reversal filter: the
// distance between every cubic and its quadratics, measured by dense
// sampling, and the direction and starting point of reversed contours.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "opentype/cubic_to_quadratic.h"
#include "opentype/encoders.h"
#include "opentype/reverse_contour.h"

namespace opentype {
namespace {

// Writes every call down as text.
class Recorder : public QuadraticSink {
 public:
  std::vector<std::string> calls;
  void moveTo(Point p) override { calls.push_back(fmt::format("M {} {}", p.x, p.y)); }
  void lineTo(Point p) override { calls.push_back(fmt::format("L {} {}", p.x, p.y)); }
  void curveTo(Point a, Point b, Point c) override {
    calls.push_back(fmt::format("C {} {} {} {} {} {}", a.x, a.y, b.x, b.y, c.x, c.y));
  }
  using QuadraticSink::qCurveTo;
  void qCurveTo(std::span<const Point> offs, Point end) override {
    std::string s = "Q";
    for (Point p : offs) s += fmt::format(" {} {}", p.x, p.y);
    calls.push_back(s + fmt::format(" / {} {}", end.x, end.y));
  }
  void closePath() override { calls.push_back("Z"); }
  void endPath() override { calls.push_back("E"); }
};

using Calls = std::vector<std::string>;

// --- geometry for the checks ------------------------------------------------

struct V {
  double x = 0, y = 0;
};
V operator+(V a, V b) {
  return {a.x + b.x, a.y + b.y};
}
V operator*(double k, V a) {
  return {k * a.x, k * a.y};
}
double dist(V a, V b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}
V vec(Point p) {
  return {double(p.x), double(p.y)};
}
V vec(const GlyphPoint& p) {
  return {double(p.x), double(p.y)};
}

// A curve as a function of t in [0, 1].
using Curve = std::function<V(double)>;

Curve cubic(V p0, V p1, V p2, V p3) {
  return [=](double t) {
    double s = 1 - t;
    return (s * s * s) * p0 + (3 * s * s * t) * p1 + (3 * s * t * t) * p2 + (t * t * t) * p3;
  };
}
Curve quadratic(V p0, V p1, V p2) {
  return [=](double t) {
    double s = 1 - t;
    return (s * s) * p0 + (2 * s * t) * p1 + (t * t) * p2;
  };
}

// Curves sampled once, for many distance queries.
struct Sampled {
  static constexpr int kSamples = 128;
  std::vector<Curve> curves;
  std::vector<std::vector<V>> points;
  std::vector<std::vector<double>> gaps;  // gaps[c][i]: |points[i + 1] - points[i]|
  explicit Sampled(std::vector<Curve> cs) : curves(std::move(cs)) {
    for (const Curve& c : curves) {
      std::vector<V> p(kSamples + 1);
      std::vector<double> g(kSamples);
      for (int i = 0; i <= kSamples; ++i) p[i] = c(double(i) / kSamples);
      for (int i = 0; i < kSamples; ++i) g[i] = dist(p[i], p[i + 1]);
      points.push_back(std::move(p));
      gaps.push_back(std::move(g));
    }
  }
};

// Distance from x to the nearest point of the curves. Around every sample
// where the sampled distance has a local minimum that could still beat the
// best so far, a golden-section search finds the exact local minimum, so a
// curve that passes near itself (a loop) cannot hide its nearest branch.
double distance_to(V x, const Sampled& s) {
  const int n = Sampled::kSamples;
  double best = std::numeric_limits<double>::infinity();
  std::vector<double> d(n + 1);
  for (size_t c = 0; c < s.curves.size(); ++c) {
    const auto& pts = s.points[c];
    const auto& gaps = s.gaps[c];
    for (int i = 0; i <= n; ++i) d[i] = dist(x, pts[i]);
    for (int i = 0; i <= n; ++i) best = std::min(best, d[i]);
    for (int i = 0; i <= n; ++i) {
      if ((i > 0 && d[i] > d[i - 1]) || (i < n && d[i] > d[i + 1])) continue;
      double reach = std::max(i > 0 ? gaps[i - 1] : 0.0, i < n ? gaps[i] : 0.0);
      if (d[i] - reach >= best) continue;
      double lo = std::max(0.0, (i - 1.0) / n), hi = std::min(1.0, (i + 1.0) / n);
      const double g = 0.6180339887498949;
      const Curve& curve = s.curves[c];
      for (int it = 0; it < 40; ++it) {
        double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (dist(x, curve(a)) < dist(x, curve(b)))
          hi = b;
        else
          lo = a;
      }
      best = std::min(best, dist(x, curve(0.5 * (lo + hi))));
    }
  }
  return best;
}

// The larger of the two one-sided distances between the curve sets.
double hausdorff(const std::vector<Curve>& a, const std::vector<Curve>& b) {
  Sampled sa(a), sb(b);
  double worst = 0;
  const int n = 32;
  for (const Curve& c : a)
    for (int i = 0; i <= n; ++i) worst = std::max(worst, distance_to(c(double(i) / n), sb));
  for (const Curve& c : b)
    for (int i = 0; i <= n; ++i) worst = std::max(worst, distance_to(c(double(i) / n), sa));
  return worst;
}

// The quadratic pieces of a run sequence starting at `start`.
std::vector<Curve> pieces_of(V start, const std::vector<QuadraticRun>& runs) {
  std::vector<Curve> out;
  for (const auto& run : runs) {
    V end = vec(run.end);
    if (run.offCurves.empty()) {
      out.push_back(quadratic(start, 0.5 * (start + end), end));
      start = end;
      continue;
    }
    for (size_t k = 0; k < run.offCurves.size(); ++k) {
      V q = vec(run.offCurves[k]);
      V next = k + 1 == run.offCurves.size() ? end : 0.5 * (q + vec(run.offCurves[k + 1]));
      out.push_back(quadratic(start, q, next));
      start = next;
    }
  }
  return out;
}

// --- the approximation ------------------------------------------------------

struct CubicCase {
  Point p0, c1, c2, p3;
};

std::vector<CubicCase> test_cubics() {
  std::vector<CubicCase> out = {
      {{0, 0}, {0, 552}, {448, 1000}, {1000, 1000}},    // quarter circle
      {{0, 0}, {1000, 1000}, {0, 1000}, {1000, 0}},     // cusp
      {{0, 0}, {1500, 1000}, {-500, 1000}, {1000, 0}},  // loop
      {{0, 0}, {500, 800}, {500, -800}, {1000, 0}},     // inflection
      {{0, 0}, {0, 0}, {1000, 1000}, {1000, 1000}},     // straight, uneven speed
      {{0, 0}, {900, 0}, {1000, 0}, {100, 0}},          // straight, doubling back
      {{0, 0}, {0, 0}, {0, 0}, {500, 300}},             // handles on the start
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}},                 // a point
      {{0, 0}, {300, 400}, {-300, 400}, {0, 0}},        // closed loop
      {{0, 0}, {1, 2}, {2, 1}, {3, 3}},                 // tiny
      {{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}},  // huge
  };
  std::mt19937 rng(4242);
  for (int i = 0; i < 150; ++i) {
    int64_t size = i % 4 == 0 ? 10000 : i % 4 == 1 ? 100 : 1000;
    std::uniform_int_distribution<int64_t> d(-size, size);
    out.push_back({{d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}});
  }
  return out;
}

void check_within(double max_error, double slack) {
  for (const auto& c : test_cubics()) {
    auto runs = cubic_to_quadratic(c.p0, c.c1, c.c2, c.p3, max_error);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().end, c.p3);
    std::vector<Curve> original = {cubic(vec(c.p0), vec(c.c1), vec(c.c2), vec(c.p3))};
    double d = hausdorff(original, pieces_of(vec(c.p0), runs));
    EXPECT_LE(d, max_error + slack)
        << fmt::format("cubic ({},{}) ({},{}) ({},{}) ({},{}) max error {}", c.p0.x, c.p0.y, c.c1.x,
                       c.c1.y, c.c2.x, c.c2.y, c.p3.x, c.p3.y, max_error);
  }
}

// With a tolerance above the rounding radius the rounded output itself
// keeps it; the slack only covers the sampling of the measurement.
TEST(CubicToQuadratic, RoundedQuadraticsStayWithinTheMaximumError) {
  check_within(1.0, 1e-3);
  check_within(3.0, 1e-3);
}

// Below it, rounding adds at most half a unit's diagonal.
TEST(CubicToQuadratic, SmallTolerancesHoldUpToTheRounding) {
  check_within(0.25, 0.7072);
}

TEST(CubicToQuadratic, UsesFewPointsForSmoothCurves) {
  // A quarter circle of radius 1000 needs a handful of off-curve points, one
  // spline; a cubic that is really a line becomes a line.
  auto arc = cubic_to_quadratic({0, 0}, {0, 552}, {448, 1000}, {1000, 1000}, 1.0);
  ASSERT_EQ(arc.size(), 1u);
  EXPECT_GE(arc[0].offCurves.size(), 2u);
  EXPECT_LE(arc[0].offCurves.size(), 5u);
  EXPECT_EQ(cubic_to_quadratic({0, 0}, {100, 1}, {200, -1}, {300, 0}, 1.0),
            (std::vector<QuadraticRun>{{{}, {300, 0}}}));
}

TEST(CubicToQuadratic, RejectsAToleranceThatIsNotPositive) {
  for (double e : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(cubic_to_quadratic({0, 0}, {1, 1}, {2, 1}, {3, 0}, e), std::invalid_argument);
    Recorder r;
    EXPECT_THROW(CurveConverter(r, e, false), std::invalid_argument);
  }
}

// --- the converter as a sink --------------------------------------------------

TEST(CurveConverter, PassesLinesAndContourEndsOn) {
  Recorder r;
  CurveConverter conv(r, 1.0, false);
  conv.moveTo({0, 0});
  conv.lineTo({100, 0});
  conv.curveTo({100, 0}, {200, 100}, {200, 100});  // straight: a line
  conv.closePath();
  conv.moveTo({5, 5});
  conv.curveTo({5, 55}, {55, 105}, {105, 105});
  conv.endPath();
  ASSERT_EQ(r.calls.size(), 7u);
  EXPECT_EQ(Calls(r.calls.begin(), r.calls.begin() + 5),
            (Calls{"M 0 0", "L 100 0", "L 200 100", "Z", "M 5 5"}));
  EXPECT_EQ(r.calls[5].substr(0, 2), "Q ");
  EXPECT_EQ(r.calls[5].substr(r.calls[5].size() - 9), "/ 105 105");
  EXPECT_EQ(r.calls[6], "E");
}

TEST(ContourReverser, KeepsTheStartAndRunsBackwards) {
  struct Case {
    const char* name;
    std::function<void(QuadraticSink&)> draw;
    Calls expected;
  };
  const Case cases[] = {
      {"closing line implied",
       [](QuadraticSink& s) {
         s.moveTo({0, 0}), s.lineTo({10, 0}), s.lineTo({10, 10}), s.closePath();
       },
       {"M 0 0", "L 10 10", "L 10 0", "Z"}},
      {"closing line explicit",
       [](QuadraticSink& s) {
         s.moveTo({0, 0}), s.lineTo({10, 0}), s.lineTo({10, 10}), s.lineTo({0, 0}), s.closePath();
       },
       {"M 0 0", "L 10 10", "L 10 0", "Z"}},
      {"curves, the last one back to the start",
       [](QuadraticSink& s) {
         s.moveTo({0, 0}), s.lineTo({10, 0}), s.curveTo({10, 5}, {5, 10}, {0, 10});
         s.curveTo({-5, 10}, {0, 5}, {0, 0}), s.closePath();
       },
       {"M 0 0", "C 0 5 -5 10 0 10", "C 5 10 10 5 10 0", "Z"}},
      {"a first segment that is a curve is drawn to the start",
       [](QuadraticSink& s) {
         s.moveTo({0, 0}), s.qCurveTo(Point{5, 5}, Point{10, 0}), s.lineTo({10, -10});
         s.closePath();
       },
       {"M 0 0", "L 10 -10", "L 10 0", "Q 5 5 / 0 0", "Z"}},
      {"an open contour starts at its end",
       [](QuadraticSink& s) {
         const Point offs[] = {{20, 0}, {20, 10}};
         s.moveTo({0, 0}), s.lineTo({10, 0}), s.qCurveTo(offs, {20, 20}), s.endPath();
       },
       {"M 20 20", "Q 20 10 20 0 / 10 0", "L 0 0", "E"}},
      {"a lone move, and a moveTo that ends a contour as endPath",
       [](QuadraticSink& s) {
         s.moveTo({1, 1}), s.closePath();
         s.moveTo({0, 0}), s.lineTo({10, 0});
         s.moveTo({3, 3}), s.endPath();
       },
       {"M 1 1", "Z", "M 10 0", "L 0 0", "E", "M 3 3", "E"}},
  };
  for (const auto& c : cases) {
    Recorder r;
    ContourReverser rev(r);
    c.draw(rev);
    EXPECT_EQ(r.calls, c.expected) << c.name;
  }
}

// --- whole outlines through converter, reversal and encoder --------------------

struct Segment {
  bool curve;
  Point c1, c2, end;
};
struct Contour {
  Point start;
  std::vector<Segment> segments;
};

std::vector<Contour> random_outline(std::mt19937& rng) {
  std::uniform_int_distribution<int64_t> coord(-800, 800);
  std::vector<Contour> out;
  int contours = 1 + rng() % 3;
  for (int c = 0; c < contours; ++c) {
    // Points around a circle, joined by lines and bulging cubics, so the
    // contour has a clear direction.
    int n = 3 + rng() % 6;
    double r = 200 + rng() % 600, cx = double(coord(rng)), cy = double(coord(rng));
    bool ccw = rng() % 2;
    auto at = [&](double a) {
      return Point{int64_t(std::lround(cx + r * std::cos(a))),
                   int64_t(std::lround(cy + r * std::sin(a)))};
    };
    double step = (ccw ? 1 : -1) * 2 * std::numbers::pi / n;
    Contour con{at(0), {}};
    for (int k = 1; k <= n; ++k) {
      Point end = at(k * step);
      if (k == n && rng() % 2) end = con.start;  // an explicit way back
      if (rng() % 3 == 0) {
        con.segments.push_back({false, {}, {}, end});
      } else {
        double bulge = 0.2 + (rng() % 100) / 100.0;
        con.segments.push_back(
            {true, at((k - 1 + bulge * 0.5) * step), at((k - bulge * 0.5) * step), end});
      }
    }
    out.push_back(con);
  }
  return out;
}

void draw(const std::vector<Contour>& outline, OutlineSink& sink) {
  for (const auto& c : outline) {
    sink.moveTo(c.start);
    for (const auto& s : c.segments) s.curve ? sink.curveTo(s.c1, s.c2, s.end) : sink.lineTo(s.end);
    sink.closePath();
  }
}

double length(const std::vector<Curve>& curves) {
  double l = 0;
  for (const Curve& c : curves)
    for (int i = 0; i < 64; ++i) l += dist(c(i / 64.0), c((i + 1) / 64.0));
  return l;
}

// Signed area by the shoelace formula over densely sampled segments.
double area(const std::vector<Curve>& curves) {
  double a = 0;
  for (const Curve& c : curves)
    for (int i = 0; i < 64; ++i) {
      V p = c(i / 64.0), q = c((i + 1) / 64.0);
      a += p.x * q.y - q.x * p.y;
    }
  return a / 2;
}

std::vector<Curve> curves_of(const Contour& c) {
  std::vector<Curve> out;
  V p = vec(c.start);
  for (const auto& s : c.segments) {
    V e = vec(s.end);
    out.push_back(s.curve ? cubic(p, vec(s.c1), vec(s.c2), e) : quadratic(p, 0.5 * (p + e), e));
    p = e;
  }
  if (dist(p, vec(c.start)) > 0)
    out.push_back(quadratic(p, 0.5 * (p + vec(c.start)), vec(c.start)));
  return out;
}

// The closed quadratic curves of a TrueType contour (first point on-curve).
std::vector<Curve> curves_of(const std::vector<GlyphPoint>& pts) {
  std::vector<Curve> out;
  V p = vec(pts[0]);
  std::vector<V> offs;
  for (size_t i = 1; i <= pts.size(); ++i) {
    const GlyphPoint& g = pts[i % pts.size()];
    if (!g.on_curve) {
      offs.push_back(vec(g));
      continue;
    }
    V e = vec(g);
    if (offs.empty()) out.push_back(quadratic(p, 0.5 * (p + e), e));
    for (size_t k = 0; k < offs.size(); ++k) {
      V next = k + 1 == offs.size() ? e : 0.5 * (offs[k] + offs[k + 1]);
      out.push_back(quadratic(p, offs[k], next));
      p = next;
    }
    p = e;
    offs.clear();
  }
  return out;
}

TEST(CurveConverter, ReversesEachContourKeepingItsStart) {
  std::mt19937 rng(7);
  for (int round = 0; round < 80; ++round) {
    auto outline = random_outline(rng);
    TrueTypeGlyphEncoder forward_enc, reversed_enc;
    CurveConverter forward(forward_enc, 1.0, false), reversed(reversed_enc, 1.0, true);
    draw(outline, forward);
    draw(outline, reversed);
    auto fwd = forward_enc.glyph().contours, rev = reversed_enc.glyph().contours;
    ASSERT_EQ(fwd.size(), outline.size());
    ASSERT_EQ(rev.size(), outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
      // The same points, the first kept, the rest backwards.
      std::vector<GlyphPoint> expected = {fwd[i][0]};
      expected.insert(expected.end(), fwd[i].rbegin(), fwd[i].rend() - 1);
      EXPECT_EQ(rev[i], expected) << "round " << round << " contour " << i;
      EXPECT_EQ(vec(rev[i][0]).x, double(outline[i].start.x));
      EXPECT_EQ(vec(rev[i][0]).y, double(outline[i].start.y));

      // The area flips its sign; it changes by no more than the outline's
      // length times the tolerance.
      double cubic_area = area(curves_of(outline[i]));
      double fwd_area = area(curves_of(fwd[i])), rev_area = area(curves_of(rev[i]));
      double allowance = length(curves_of(outline[i])) * 1.0 + 1.0;
      ASSERT_GT(std::abs(cubic_area), 10 * allowance);
      EXPECT_NEAR(fwd_area, cubic_area, allowance);
      EXPECT_NEAR(rev_area, -cubic_area, allowance);
      // And the whole contour stays within the tolerance of the drawing.
      EXPECT_LE(hausdorff(curves_of(outline[i]), curves_of(rev[i])), 1.0 + 1e-3);
    }
  }
}

TEST(CurveConverter, OutOfRangeOutputFailsInTheEncoder) {
  TrueTypeGlyphEncoder enc;
  CurveConverter conv(enc, 1.0, true);
  conv.moveTo({0, 0});
  conv.curveTo({0, 20000}, {30000, 20000}, {33000, 0});
  EXPECT_THROW(conv.closePath(), std::runtime_error);  // the reversed contour reaches the encoder

  TrueTypeGlyphEncoder enc2;
  CurveConverter conv2(enc2, 1.0, false);
  EXPECT_THROW(conv2.curveTo({1, 1}, {2, 2}, {3, 3}), std::runtime_error);  // no moveTo
}

}  // namespace
}  // namespace opentype
