// Times of the spacing and kerning suggestions on the default sheets (some
// 200 glyphs): measuring the glyphs (ink profiles on scan lines), the
// spacing suggestion, and the kerning suggestion for the built-in pairs and
// the pairs of two pangrams.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "font_app/settings/record.h"
#include "font_app/spacing/kerning_suggestion.h"
#include "font_app/spacing/spacing_suggestion.h"
#include "font_app/svg_parser/load.h"

namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

const svg_parser::GlyphCollection& glyphs() {
  static svg_parser::GlyphCollection g = [] {
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    const fs::path dir = fs::path(KESTRELLE_RESOURCE_DIR) / "svg";
    auto loaded = svg_parser::load_glyphs(dir / "en.svg", dir / "ru.svg");
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return loaded;
  }();
  return g;
}

std::vector<std::u32string> pairs() {
  auto p = font_builder::critical_pairs();
  for (auto& q : font_builder::pairs_of_text(
           U"The quick brown fox jumps over the lazy dog. Съешь же ещё этих мягких французских "
           U"булок, да выпей чаю."))
    p.push_back(q);
  return p;
}

void BM_MeasureGlyphs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(font_builder::measure_font(glyphs(), settings::default_font_settings()));
  state.counters["glyphs"] = static_cast<double>(glyphs().size());
}
BENCHMARK(BM_MeasureGlyphs)->Unit(benchmark::kMillisecond);

// What POST /api/suggest-spacing computes: measure, then suggest.
void BM_SuggestSpacing(benchmark::State& state) {
  for (auto _ : state) {
    auto font = font_builder::measure_font(glyphs(), settings::default_font_settings());
    benchmark::DoNotOptimize(font_builder::suggest_spacing(font, {}));
  }
}
BENCHMARK(BM_SuggestSpacing)->Unit(benchmark::kMillisecond);

// What POST /api/suggest-kerning computes, with the pangrams as sample text.
void BM_SuggestKerning(benchmark::State& state) {
  const auto p = pairs();
  for (auto _ : state) {
    auto font = font_builder::measure_font(glyphs(), settings::default_font_settings());
    benchmark::DoNotOptimize(font_builder::suggest_kerning(font, p, {}));
  }
  state.counters["pairs"] = static_cast<double>(p.size());
}
BENCHMARK(BM_SuggestKerning)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
