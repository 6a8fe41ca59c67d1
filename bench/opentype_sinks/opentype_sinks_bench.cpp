// Throughput of the outline sinks on glyph-like outlines, and the cubic-to-
// quadratic converter against a plain fixed subdivision (error, points, time).
//
//   build/bench/opentype_sinks_bench --benchmark_min_time=0.5
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "opentype/cubic_to_quadratic.h"
#include "opentype/encoders.h"

namespace {

using opentype::Point;

struct Segment {
  bool curve;
  Point c1, c2, end;
};
struct Contour {
  Point start;
  std::vector<Segment> segments;
};
using Glyph = std::vector<Contour>;

Point at(double x, double y) {
  return {std::lround(x), std::lround(y)};
}

// A smooth closed contour through points on a wobbly ellipse, as cubics
// (Catmull-Rom tangents), the way drawn letters come out of a vector editor.
Contour smooth_contour(std::mt19937& rng, double cx, double cy, double rx, double ry, int n,
                       bool clockwise) {
  std::uniform_real_distribution<double> wobble(0.85, 1.15);
  std::vector<std::pair<double, double>> p(n);
  for (int i = 0; i < n; ++i) {
    double a = (clockwise ? -1 : 1) * 2 * std::numbers::pi * i / n;
    double w = wobble(rng);
    p[i] = {cx + rx * w * std::cos(a), cy + ry * w * std::sin(a)};
  }
  Contour c{at(p[0].first, p[0].second), {}};
  for (int i = 0; i < n; ++i) {
    auto p0 = p[(i + n - 1) % n], p1 = p[i], p2 = p[(i + 1) % n], p3 = p[(i + 2) % n];
    Point c1 = at(p1.first + (p2.first - p0.first) / 6, p1.second + (p2.second - p0.second) / 6);
    Point c2 = at(p2.first - (p3.first - p1.first) / 6, p2.second - (p3.second - p1.second) / 6);
    c.segments.push_back({true, c1, c2, at(p2.first, p2.second)});
  }
  return c;
}

Contour polygon(std::initializer_list<std::pair<int, int>> pts) {
  auto it = pts.begin();
  Contour c{{it->first, it->second}, {}};
  for (++it; it != pts.end(); ++it) c.segments.push_back({false, {}, {}, {it->first, it->second}});
  return c;
}

// A mixed set: round letters (outer and inner contour), stems with bowls
// (lines and curves), straight letters (lines only).
std::vector<Glyph> glyph_set() {
  std::mt19937 rng(11);
  std::vector<Glyph> out;
  for (int i = 0; i < 40; ++i) {
    int n = 8 + i % 12;
    out.push_back({smooth_contour(rng, 350, 350, 320, 360, n, false),
                   smooth_contour(rng, 350, 350, 220, 260, n, true)});
    Glyph stem = {polygon({{0, 0}, {90, 0}, {90, 700}, {0, 700}})};
    stem.push_back(smooth_contour(rng, 330, 250, 240, 250, n, false));
    stem.push_back(smooth_contour(rng, 330, 250, 150, 170, n, true));
    out.push_back(stem);
    out.push_back({polygon({{0, 0},
                            {90, 0},
                            {90, 310},
                            {510, 310},
                            {510, 0},
                            {600, 0},
                            {600, 700},
                            {510, 700},
                            {510, 390},
                            {90, 390},
                            {90, 700},
                            {0, 700}})});
  }
  return out;
}

void draw(const Glyph& g, opentype::OutlineSink& sink) {
  for (const auto& c : g) {
    sink.moveTo(c.start);
    for (const auto& s : c.segments) s.curve ? sink.curveTo(s.c1, s.c2, s.end) : sink.lineTo(s.end);
    sink.closePath();
  }
}

const std::vector<Glyph>& glyphs() {
  static const std::vector<Glyph> set = glyph_set();
  return set;
}

void BM_CharstringEncoder(benchmark::State& state) {
  size_t bytes = 0, count = 0;
  for (auto _ : state) {
    for (const Glyph& g : glyphs()) {
      opentype::CharstringEncoder enc(600);
      draw(g, enc);
      auto cs = enc.charstring();
      bytes += cs.size();
      ++count;
      benchmark::DoNotOptimize(cs.data());
    }
  }
  state.SetItemsProcessed(int64_t(count));
  state.counters["bytes_per_glyph"] = double(bytes) / double(count);
}
BENCHMARK(BM_CharstringEncoder);

void BM_TrueTypeEncoderWithConverter(benchmark::State& state) {
  size_t points = 0, count = 0;
  for (auto _ : state) {
    for (const Glyph& g : glyphs()) {
      opentype::TrueTypeGlyphEncoder enc;
      opentype::CurveConverter conv(enc, 1.0, true);
      draw(g, conv);
      auto glyph = enc.glyph();
      for (const auto& c : glyph.contours) points += c.size();
      ++count;
      benchmark::DoNotOptimize(glyph.contours.data());
    }
  }
  state.SetItemsProcessed(int64_t(count));
  state.counters["points_per_glyph"] = double(points) / double(count);
}
BENCHMARK(BM_TrueTypeEncoderWithConverter);

// The TrueType encoder alone, on the quadratic outlines the converter made.
void BM_TrueTypeEncoder(benchmark::State& state) {
  std::vector<opentype::TrueTypeGlyph> quads;
  for (const Glyph& g : glyphs()) {
    opentype::TrueTypeGlyphEncoder enc;
    opentype::CurveConverter conv(enc, 1.0, false);
    draw(g, conv);
    quads.push_back(enc.glyph());
  }
  size_t count = 0;
  for (auto _ : state) {
    for (const auto& q : quads) {
      opentype::TrueTypeGlyphEncoder enc;
      for (const auto& c : q.contours) {
        enc.moveTo({c[0].x, c[0].y});
        std::vector<Point> offs;
        for (size_t i = 1; i <= c.size(); ++i) {
          const auto& p = c[i % c.size()];
          if (!p.on_curve) {
            offs.push_back({p.x, p.y});
            continue;
          }
          if (offs.empty())
            enc.lineTo({p.x, p.y});
          else
            enc.qCurveTo(offs, {p.x, p.y});
          offs.clear();
        }
        enc.closePath();
      }
      benchmark::DoNotOptimize(enc.glyph().contours.data());
      ++count;
    }
  }
  state.SetItemsProcessed(int64_t(count));
}
BENCHMARK(BM_TrueTypeEncoder);

// --- converter against a fixed subdivision -----------------------------------

struct Cubic {
  Point p0, c1, c2, p3;
};

std::vector<Cubic> glyph_cubics() {
  std::vector<Cubic> out;
  for (const Glyph& g : glyphs())
    for (const auto& c : g) {
      Point p = c.start;
      for (const auto& s : c.segments) {
        if (s.curve) out.push_back({p, s.c1, s.c2, s.end});
        p = s.end;
      }
    }
  return out;
}

struct Vd {
  double x, y;
};
Vd cubic_at(const Cubic& c, double t) {
  double s = 1 - t;
  auto f = [&](double a, double b, double cc, double d) {
    return s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * cc + t * t * t * d;
  };
  return {f(c.p0.x, c.c1.x, c.c2.x, c.p3.x), f(c.p0.y, c.c1.y, c.c2.y, c.p3.y)};
}

// The farther of the two one-sided distances between a cubic and its runs,
// by dense sampling of both.
double measured_error(const Cubic& c, const std::vector<opentype::QuadraticRun>& runs) {
  std::vector<Vd> cub, quad;
  for (int i = 0; i <= 2000; ++i) cub.push_back(cubic_at(c, i / 2000.0));
  Vd start{double(c.p0.x), double(c.p0.y)};
  for (const auto& r : runs) {
    Vd end{double(r.end.x), double(r.end.y)};
    std::vector<Vd> offs;
    for (Point p : r.offCurves) offs.push_back({double(p.x), double(p.y)});
    if (offs.empty()) offs.push_back({(start.x + end.x) / 2, (start.y + end.y) / 2});
    for (size_t k = 0; k < offs.size(); ++k) {
      Vd q = offs[k];
      Vd e = k + 1 == offs.size() ? end : Vd{(q.x + offs[k + 1].x) / 2, (q.y + offs[k + 1].y) / 2};
      for (int i = 0; i <= 200; ++i) {
        double t = i / 200.0, s = 1 - t;
        quad.push_back({s * s * start.x + 2 * s * t * q.x + t * t * e.x,
                        s * s * start.y + 2 * s * t * q.y + t * t * e.y});
      }
      start = e;
    }
  }
  auto one_way = [](const std::vector<Vd>& from, const std::vector<Vd>& to) {
    double worst = 0;
    for (const Vd& a : from) {
      double best = 1e300;
      for (const Vd& b : to) best = std::min(best, std::hypot(a.x - b.x, a.y - b.y));
      worst = std::max(worst, best);
    }
    return worst;
  };
  return std::max(one_way(cub, quad), one_way(quad, cub));
}

template <typename Convert>
void run_converter(benchmark::State& state, Convert convert) {
  static const std::vector<Cubic> cubics = glyph_cubics();
  size_t count = 0, points = 0;
  for (auto _ : state) {
    for (const Cubic& c : cubics) {
      auto runs = convert(c);
      for (const auto& r : runs) points += r.offCurves.size() + 1;
      benchmark::DoNotOptimize(runs.data());
      ++count;
    }
  }
  // Error over a sample of the cubics, outside the timing.
  double worst = 0;
  for (size_t i = 0; i < cubics.size(); i += 7)
    worst = std::max(worst, measured_error(cubics[i], convert(cubics[i])));
  state.SetItemsProcessed(int64_t(count));
  state.counters["points_per_cubic"] = double(points) / double(count);
  state.counters["max_error"] = worst;
}

void BM_CubicToQuadratic(benchmark::State& state) {
  double tol = double(state.range(0)) / 100;
  run_converter(state, [tol](const Cubic& c) {
    return opentype::cubic_to_quadratic(c.p0, c.c1, c.c2, c.p3, tol);
  });
}
BENCHMARK(BM_CubicToQuadratic)->Arg(100)->Arg(50)->Arg(25);

void BM_FixedSubdivision(benchmark::State& state) {
  int n = int(state.range(0));
  run_converter(state, [n](const Cubic& c) {
    return opentype::cubic_to_quadratic_fixed(c.p0, c.c1, c.c2, c.p3, n);
  });
}
BENCHMARK(BM_FixedSubdivision)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
