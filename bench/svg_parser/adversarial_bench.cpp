// Time against size for sheets that ask the reader for much work in few
// bytes: nested use, many overlapping shapes, crossing even-odd polygons,
// long round-joined strokes, many stroked lines, many CSS classes, many
// separate shapes (a perforated plate). Each sheet also holds a plain glyph
// "B" that must load. The counters give the file size, the glyphs loaded
// and the warnings that named a limit.
//
// With KESTRELLE_BENCH_LIMITS=off the limits are lifted (all set to the
// largest value), to show what the work costs without them.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "font_app/svg_parser/sheet.h"

namespace {

const std::string kHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
const std::string kPlainB = "<path id=\"B\" d=\"M1000 100 h100 v200 h-100 z\"/>\n</svg>\n";

std::string nested_use(int levels) {
  std::string s = kHead + "<defs><path id=\"l0\" d=\"M0 0 L10 0 L5 8 Z\"/>\n";
  for (int k = 1; k <= levels; ++k) {
    s += fmt::format("<g id=\"l{}\">", k);
    for (int i = 0; i < 10; ++i) s += fmt::format("<use href=\"#l{}\" x=\"{}\"/>", k - 1, i);
    s += "</g>\n";
  }
  return s + fmt::format("</defs><use id=\"A\" href=\"#l{}\"/>\n", levels) + kPlainB;
}

std::string triangles(int n) {
  std::mt19937 rnd(n);
  std::uniform_real_distribution<double> at(0, 500);
  std::string s = kHead + "<g id=\"A\">\n";
  for (int i = 0; i < n; ++i)
    s += fmt::format("<path d=\"M{:.1f} {:.1f} l60 0 l-30 50 z\"/>\n", at(rnd), at(rnd));
  return s + "</g>\n" + kPlainB;
}

std::string points(int n, double size, unsigned seed) {
  std::mt19937 rnd(seed);
  std::uniform_real_distribution<double> at(0, size);
  std::string s;
  for (int i = 0; i < n; ++i) s += fmt::format("{:.1f},{:.1f} ", at(rnd), at(rnd));
  return s;
}

std::string evenodd_random(int n) {
  return kHead + "<polygon id=\"A\" fill-rule=\"evenodd\" points=\"" + points(n, 800, n) +
         "\"/>\n" + kPlainB;
}

std::string star(int n) {
  const int k = n / 2 - 1;
  std::string pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * ((static_cast<long>(i) * k) % n) / n;
    pts += fmt::format("{:.3f},{:.3f} ", 400 + 380 * std::cos(a), 400 + 380 * std::sin(a));
  }
  return kHead + "<polygon id=\"A\" fill-rule=\"evenodd\" points=\"" + pts + "\"/>\n" + kPlainB;
}

std::string round_polyline(int n) {
  return kHead +
         "<polyline id=\"A\" fill=\"none\" stroke=\"#000\" stroke-width=\"12\" "
         "stroke-linejoin=\"round\" points=\"" +
         points(n + 1, 800, n) + "\"/>\n" + kPlainB;
}

std::string stroked_lines(int n) {
  std::mt19937 rnd(n);
  std::uniform_real_distribution<double> at(0, 800);
  std::string s = kHead + "<g id=\"A\" stroke=\"#000\" stroke-width=\"6\">\n";
  for (int i = 0; i < n; ++i)
    s += fmt::format("<line x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\"/>\n", at(rnd),
                     at(rnd), at(rnd), at(rnd));
  return s + "</g>\n" + kPlainB;
}

std::string css_classes(int n) {
  std::string rules, classes;
  for (int i = 0; i < n; ++i) {
    rules += fmt::format(".c{}{{fill:#000}}", i);
    classes += fmt::format("c{} ", i);
  }
  return kHead + "<style>" + rules + "</style>\n<path id=\"A\" class=\"" + classes +
         "\" d=\"M0 0 h100 v100 h-100 z\"/>\n" + kPlainB;
}

// Many glyphs, each a use of a deep nest: the sheet's own limit.
std::string many_nested_glyphs(int n) {
  std::string s = kHead + "<defs><path id=\"l0\" d=\"M0 0 L10 0 L5 8 Z\"/>\n";
  for (int k = 1; k <= 3; ++k) {
    s += fmt::format("<g id=\"l{}\">", k);
    for (int i = 0; i < 10; ++i) s += fmt::format("<use href=\"#l{}\" x=\"{}\"/>", k - 1, i);
    s += "</g>\n";
  }
  s += "</defs>\n";
  for (int i = 0; i < n; ++i) s += fmt::format("<use id=\"_x{:X}_\" href=\"#l3\"/>\n", 0x4E00 + i);
  return s + kPlainB;
}

// A perforated plate: one path, a square with n square holes drawn the
// other way round, none touching. No contour crosses another, so the union
// is not needed; each hole is told from an island by the contours around it.
std::string perforated_plate(int n) {
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  std::string d = fmt::format("M0 0 h{0} v{0} h-{0} z", side * 10 + 10);
  for (int i = 0; i < n; ++i)
    d += fmt::format(" M{} {} v6 h6 v-6 z", 10 + i % side * 10, 10 + i / side * 10);
  return kHead + "<g id=\"A\"><path d=\"" + d + "\"/></g>\n" + kPlainB;
}

svg_parser::ReadOptions options() {
  svg_parser::ReadOptions o;
  const char* env = std::getenv("KESTRELLE_BENCH_LIMITS");
  if (env && std::string(env) == "off") {
    constexpr size_t kMax = std::numeric_limits<size_t>::max() / 4;
    o.limits = {kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax};
  }
  return o;
}

void run(benchmark::State& state, std::string (*make)(int)) {
  const std::string text = make(static_cast<int>(state.range(0)));
  const svg_parser::ReadOptions o = options();
  size_t glyphs = 0, limited = 0;
  bool has_b = false;
  for (auto _ : state) {
    limited = 0;
    svg_parser::GlyphCollection g = svg_parser::parse_svg_text(
        text,
        [&](const svg_parser::SheetMessage& m) {
          limited += m.text.find("more than") != std::string::npos ||
                     m.text.find("too densely") != std::string::npos;
        },
        o);
    glyphs = g.size();
    has_b = g.contains("B");
  }
  state.counters["KB"] = static_cast<double>(text.size()) / 1024;
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.counters["limited"] = static_cast<double>(limited);
  if (!has_b) state.SkipWithError("the plain glyph B did not load");
}

#define ADVERSARIAL(name, ...)              \
  void BM_##name(benchmark::State& state) { \
    run(state, name);                       \
  }                                         \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->Iterations(1)->__VA_ARGS__;

ADVERSARIAL(nested_use, DenseRange(2, 6))
ADVERSARIAL(many_nested_glyphs, RangeMultiplier(4)->Range(16, 4096))
ADVERSARIAL(triangles, RangeMultiplier(2)->Range(125, 4000))
ADVERSARIAL(evenodd_random, RangeMultiplier(3)->Range(100, 8100))
ADVERSARIAL(star, Arg(51)->Arg(101)->Arg(201)->Arg(301)->Arg(1001)->Arg(3001))
ADVERSARIAL(round_polyline, RangeMultiplier(4)->Range(250, 64000))
ADVERSARIAL(stroked_lines, RangeMultiplier(4)->Range(125, 32000))
ADVERSARIAL(css_classes, RangeMultiplier(4)->Range(250, 64000))
ADVERSARIAL(perforated_plate, RangeMultiplier(4)->Range(64, 16384))

}  // namespace

BENCHMARK_MAIN();
