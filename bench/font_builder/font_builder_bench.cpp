// Stage times of the font compiler on the default sheets (load, OTF, TTF,
// WOFF2, the whole build_fonts), the Brotli floor under the WOFF2 stage, and
// whole builds of generated sheets up to 5,000 glyphs.
#include <benchmark/benchmark.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "font_app/settings/record.h"
#include "font_app/build_run/build.h"
#include "font_app/compiler/font_writers.h"
#include "font_app/svg_parser/load.h"

namespace {

namespace fs = std::filesystem;

#ifndef KESTRELLE_RESOURCE_DIR
// Used only when the build defines no folder; being relative, it resolves against the directory
// the process is started from.
#define KESTRELLE_RESOURCE_DIR "resources"
#endif

// The default sheets, or the ones named by KESTRELLE_BENCH_EN_SVG and
// KESTRELLE_BENCH_RU_SVG.
fs::path sheet(const char* env, const char* name) {
  // A variable set to the empty string counts as unset, so the bundled sheet is used then too.
  if (const char* p = std::getenv(env); p && *p) return p;
  return fs::path(KESTRELLE_RESOURCE_DIR) / "svg" / name;
}
// Both paths are fixed during static initialisation, before main runs, so the variables have to be
// in the environment when the process starts.
const fs::path kEnSheet = sheet("KESTRELLE_BENCH_EN_SVG", "en.svg");
const fs::path kRuSheet = sheet("KESTRELLE_BENCH_RU_SVG", "ru.svg");

// The folder is created on the first call and its path is kept for the rest of the run. The
// process id in the name keeps concurrent runs apart, and main deletes the whole tree at the end.
fs::path work_dir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kestrelle-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The compiler logs to standard output; keep it out of the report.
class QuietStdout {
 public:
  QuietStdout() {
    // Text already buffered belongs to the report, so it has to leave before descriptor 1 is
    // redirected.
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  // Flushing comes first so that text buffered while quiet still goes to /dev/null; restoring
  // descriptor 1 earlier would spill it into the report. Instances may nest, as when BM_Load calls
  // default_glyphs: the inner one saves and restores the outer one's /dev/null.
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  // A duplicate of the descriptor that was standard output at construction, owned by this object
  // until the destructor closes it.
  int saved_;
};

// Parses the sheets on the first call and hands out the same collection afterwards, so the stage
// benchmarks measure their own stage without the parsing.
const svg_parser::GlyphCollection& default_glyphs() {
  static svg_parser::GlyphCollection g = [] {
    QuietStdout quiet;
    return svg_parser::load_glyphs(kEnSheet, kRuSheet);
  }();
  return g;
}

const settings::FontSettings& config() {
  static const settings::FontSettings s = settings::default_font_settings();
  return s;
}

// The scale depends on both the glyphs and the other metrics, so it is computed from a filled-in m
// and stored last. The writers take the result as input, which leaves this work out of their
// timings.
font_builder::FontMetrics metrics(const svg_parser::GlyphCollection& g) {
  auto m = font_builder::metrics_of(config());
  m.scale = font_builder::compute_scale(g, m);
  return m;
}

void BM_Load(benchmark::State& state) {
  QuietStdout quiet;
  for (auto _ : state) {
    auto g = svg_parser::load_glyphs(kEnSheet, kRuSheet);
    benchmark::DoNotOptimize(g);
  }
  // Asked for after the loop, because the first call to default_glyphs parses the sheets once more
  // and that must not be timed.
  state.counters["glyphs"] = static_cast<double>(default_glyphs().size());
}

void BM_Otf(benchmark::State& state) {
  const auto& g = default_glyphs();
  auto m = metrics(g);
  std::string path = (work_dir() / "stage.otf").string();
  QuietStdout quiet;
  for (auto _ : state) font_builder::build_otf(g, m, config(), path);
  // Each iteration writes to the same path, so this is the size of the last file written. This
  // form of file_size throws if the file does not exist.
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

void BM_Ttf(benchmark::State& state) {
  const auto& g = default_glyphs();
  auto m = metrics(g);
  std::string path = (work_dir() / "stage.ttf").string();
  QuietStdout quiet;
  for (auto _ : state) font_builder::build_ttf(g, m, config(), path);
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

// Builds the TTF again on each call, which its callers do before their timed loops. The quiet
// guard ends on return, so a caller that runs noisy code needs a guard of its own.
std::string stage_ttf() {
  const auto& g = default_glyphs();
  std::string path = (work_dir() / "woff2-source.ttf").string();
  QuietStdout quiet;
  font_builder::build_ttf(g, metrics(g), config(), path);
  return path;
}

void BM_Woff2(benchmark::State& state) {
  std::string ttf = stage_ttf();
  std::string path = (work_dir() / "stage.woff2").string();
  QuietStdout quiet;
  for (auto _ : state) font_builder::build_woff2_from_ttf(ttf, path);
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

// Brotli at quality 11 over the TTF's bytes (font mode, the window WOFF2
// uses): the cost no WOFF2 writer at that quality avoids.
void BM_BrotliFloor(benchmark::State& state) {
  std::ifstream in(stage_ttf(), std::ios::binary);
  std::vector<uint8_t> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Room for the worst case, allocated once so that the loop times compression and not allocation.
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(ttf.size()));
  size_t size = 0;
  for (auto _ : state) {
    // The size is both input and output: the buffer's capacity going in, the compressed length
    // coming out. Without this reset the second iteration would offer only the first result's
    // length as capacity.
    size = out.size();
    // The 22 is the base-2 logarithm of the window size: 1 << 22 is 4,194,304 bytes, or 4 MiB.
    BrotliEncoderCompress(11, 22, BROTLI_MODE_FONT, ttf.size(), ttf.data(), &size, out.data());
    benchmark::DoNotOptimize(size);
  }
  state.counters["ttf_bytes"] = static_cast<double>(ttf.size());
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_BuildFonts(benchmark::State& state) {
  const auto& g = default_glyphs();
  std::string dir = (work_dir() / "whole").string();
  QuietStdout quiet;
  for (auto _ : state) {
    auto r = font_builder::build_fonts(g, config(), dir);
    // Reports the first build error in place of a time, so a failed build is not mistaken for a
    // fast one.
    if (!r.errors.empty()) state.SkipWithError(r.errors.front().c_str());
  }
}

// A sheet of n glyphs in one row, CJK code points written as hex escapes,
// each a ring of four cubics with a square hole.
fs::path generated_sheet(int n) {
  fs::path path = work_dir() / ("generated-" + std::to_string(n) + ".svg");
  // The library may call a benchmark several times while it settles on an iteration count; the
  // file for a given n is written once and reused. Changing the drawing below does not affect a
  // file that already exists.
  if (fs::exists(path)) return path;
  std::ofstream out(path);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
  for (int i = 0; i < n; ++i) {
    // Cells are 120 units wide and the radius runs from 40 to 46, so neighbouring shapes differ.
    // With i = 8, x is 960 and r is 41. Even the widest ring spans only x + 4 to x + 96 and cannot
    // touch the next one.
    double x = i * 120.0, r = 40 + (i % 7);
    char id[16];
    // Glyph 0 gets _x4E00_ and glyph 4999 gets _x6187_, so four hex digits are enough for the
    // largest sheet and the id fits the buffer.
    std::snprintf(id, sizeof id, "_x%04X_", 0x4E00 + i);
    // The ring is centred on (x + 50, 100) with control points 0.55 r along the tangents, close to
    // a circle. It runs anticlockwise on screen while the 20 by 20 square runs clockwise, so the
    // square is a hole under the nonzero fill rule as well as under even-odd.
    out << "<path id=\"" << id << "\" d=\"M" << x + 50 + r << " 100 C" << x + 50 + r << " "
        << 100 - 0.55 * r << " " << x + 50 + 0.55 * r << " " << 100 - r << " " << x + 50 << " "
        << 100 - r << " C" << x + 50 - 0.55 * r << " " << 100 - r << " " << x + 50 - r << " "
        << 100 - 0.55 * r << " " << x + 50 - r << " 100 C" << x + 50 - r << " " << 100 + 0.55 * r
        << " " << x + 50 - 0.55 * r << " " << 100 + r << " " << x + 50 << " " << 100 + r << " C"
        << x + 50 + 0.55 * r << " " << 100 + r << " " << x + 50 + r << " " << 100 + 0.55 * r << " "
        << x + 50 + r << " 100 Z M" << x + 40 << " 90 h20 v20 h-20 z\"/>\n";
  }
  out << "</svg>\n";
  // The stream is closed as the function returns, so the text is fully written before a caller
  // opens the path.
  return path;
}

void BM_GeneratedSheet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Writing the sheet stays outside the loop; parsing it is timed along with the build.
  fs::path sheet = generated_sheet(n);
  std::string dir = (work_dir() / ("generated-" + std::to_string(n))).string();
  QuietStdout quiet;
  size_t glyphs = 0;
  for (auto _ : state) {
    // Nothing here creates none.svg, so the glyphs come from the generated sheet alone.
    auto g = svg_parser::load_glyphs(sheet, work_dir() / "none.svg");
    glyphs = g.size();
    auto r = font_builder::build_fonts(g, config(), dir);
    if (!r.errors.empty()) state.SkipWithError(r.errors.front().c_str());
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
  // Pairs this run's time with n; the linear fit requested at registration needs it for each size.
  state.SetComplexityN(n);
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Otf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ttf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Woff2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrotliFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFonts)->Unit(benchmark::kMillisecond);
// The sizes double from 625 to 5000, so under linear growth each time should be about twice the
// one before.
BENCHMARK(BM_GeneratedSheet)
    ->Arg(625)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed deletion from throwing. If no benchmark used the
  // folder, this call creates it just to remove it.
  fs::remove_all(work_dir(), ec);
  return 0;
}
