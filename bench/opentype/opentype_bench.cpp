// Whole-font assembly (CFF and TrueType, about 170 and 5,000 glyphs) and
// WOFF2 conversion. Glyphs are synthetic letters of realistic size: an outer
// and an inner contour of curves and lines, about 40 points each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "opentype/font_builder.h"
#include "opentype/woff2.h"

namespace {

using namespace opentype;

// Type 2 integer operands and operators.
void num(Charstring& c, int v) {
  if (v >= -107 && v <= 107) {
    c.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    c.push_back(static_cast<uint8_t>((v - 108) / 256 + 247));
    c.push_back(static_cast<uint8_t>((v - 108) % 256));
  } else if (v >= -1131 && v <= -108) {
    c.push_back(static_cast<uint8_t>((-v - 108) / 256 + 251));
    c.push_back(static_cast<uint8_t>((-v - 108) % 256));
  } else {
    c.insert(c.end(), {28, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
}

struct Synthetic {
  std::vector<std::string> order;
  CharacterMap cmap;
  std::map<std::string, HorizontalMetric> metrics;
  std::map<std::string, Charstring> charstrings;
  std::map<std::string, TrueTypeGlyph> glyphs;
};

// Ring of `n` arcs around (cx, cy): cubic in the charstring, quadratic
// (one off-curve point per arc) in the TrueType glyph.
void ring(Charstring& cs, int& px, int& py, std::vector<GlyphPoint>& tt, int cx, int cy, int r,
          int n, bool reverse) {
  auto at = [&](double a, double rr) {
    return std::pair<int, int>{cx + static_cast<int>(std::lround(rr * std::cos(a))),
                               cy + static_cast<int>(std::lround(rr * std::sin(a)))};
  };
  const double step = (reverse ? -2 : 2) * M_PI / n;
  auto [sx, sy] = at(0, r);
  num(cs, sx - px);
  num(cs, sy - py);
  cs.push_back(21);
  px = sx, py = sy;
  for (int i = 0; i < n; ++i) {
    const double a0 = i * step, a1 = (i + 1) * step;
    const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4);
    auto [x1, y1] = at(a0 + std::atan(k), r * std::sqrt(1 + k * k));
    auto [x2, y2] = at(a1 - std::atan(k), r * std::sqrt(1 + k * k));
    auto [x3, y3] = at(a1, r);
    if (i % 3 == 2) {  // every third arc a straight line
      num(cs, x3 - px), num(cs, y3 - py), cs.push_back(5);
    } else {
      num(cs, x1 - px), num(cs, y1 - py), num(cs, x2 - x1), num(cs, y2 - y1), num(cs, x3 - x2),
          num(cs, y3 - y2), cs.push_back(8);
    }
    auto [qx, qy] = at((a0 + a1) / 2, r / std::cos((a1 - a0) / 2));
    tt.push_back({px, py, true});
    if (i % 3 != 2) tt.push_back({qx, qy, false});
    px = x3, py = y3;
  }
}

Synthetic make_glyphs(int count) {
  Synthetic s;
  for (int i = 0; i < count; ++i) {
    const std::string name = i == 0   ? ".notdef"
                             : i == 1 ? "space"
                                      : "uni" + std::to_string(0x4E00 + i);
    const int advance = 500 + (i * 37) % 300;
    s.order.push_back(name);
    if (i == 1) s.cmap[0x20] = name;
    if (i > 1) s.cmap[0x4E00 + i] = name;
    s.metrics[name] = {advance, 40};
    Charstring cs;
    num(cs, advance);
    TrueTypeGlyph g;
    if (i != 1) {
      int px = 0, py = 0;
      g.contours.emplace_back();
      ring(cs, px, py, g.contours.back(), advance / 2, 350, advance / 2 - 40, 24, false);
      g.contours.emplace_back();
      ring(cs, px, py, g.contours.back(), advance / 2, 350, advance / 4, 12, true);
    }
    cs.push_back(14);
    s.charstrings[name] = std::move(cs);
    s.glyphs[name] = std::move(g);
  }
  return s;
}

std::vector<uint8_t> build(Flavor flavor, const Synthetic& s) {
  FontBuilder fb(flavor, 1000);
  fb.setupGlyphOrder(s.order);
  fb.setupCharacterMap(s.cmap);
  if (flavor == Flavor::CFF)
    fb.setupCFF({"Bench-Regular", "Bench Regular", "Bench", "Regular", ""}, s.charstrings, {0, 0});
  else
    fb.setupGlyf(s.glyphs);
  fb.setupHorizontalMetrics(s.metrics);
  fb.setupHorizontalHeader(780, -220);
  fb.setupNameTable({{1, "Bench"},
                     {2, "Regular"},
                     {4, "Bench Regular"},
                     {5, "Version 1.000"},
                     {6, "Bench-Regular"}});
  fb.setupOS2({780, -220, 0, 780, 220, 500, 700, 0});
  fb.setupPost();
  fb.setupHead(1000);
  return fb.build();
}

// Setup calls and build() together; the input maps are copied outside the
// timed region, as a caller hands them over.
void BM_BuildFont(benchmark::State& state, Flavor flavor) {
  const Synthetic s = make_glyphs(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto font = build(flavor, s);
    bytes = font.size();
    benchmark::DoNotOptimize(font.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["font_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_BuildFont, CFF, Flavor::CFF)
    ->Arg(170)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildFont, TrueType, Flavor::TrueType)
    ->Arg(170)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

void BM_Woff2(benchmark::State& state) {
  const auto font = build(Flavor::TrueType, make_glyphs(static_cast<int>(state.range(0))));
  size_t bytes = 0;
  for (auto _ : state) {
    auto woff = woff2_from_sfnt(font);
    bytes = woff.size();
    benchmark::DoNotOptimize(woff.data());
  }
  state.counters["ttf_bytes"] = static_cast<double>(font.size());
  state.counters["woff2_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Woff2)->Arg(170)->Arg(5000)->Unit(benchmark::kMillisecond);

// build() plus the atomic write (temporary file, fsync, rename).
void BM_SaveFont(benchmark::State& state) {
  const Synthetic s = make_glyphs(170);
  const auto dir = std::filesystem::temp_directory_path();
  const std::string path = (dir / "opentype_bench_save.otf").string();
  FontBuilder fb(Flavor::CFF, 1000);
  for (auto _ : state) write_file_atomically(path, build(Flavor::CFF, s));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFont)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
