// Costs of what follows the fonts on the default sheets: the web kit, the
// automatic hinter, the font report's checks and languages, the zip; and
// whole builds with hinting off and on, to show how much of the hinter the
// second thread hides.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "font_app/settings/record.h"
#include "font_app/build_run/build.h"
#include "font_app/inspect/font_facts.h"
#include "font_app/webkit/hinting.h"
#include "font_app/webkit/kit.h"
#include "font_app/webkit/kit_zip.h"
#include "font_app/inspect/languages.h"
#include "font_app/inspect/report.h"
#include "font_app/svg_parser/load.h"

namespace {

namespace fs = std::filesystem;

// Made on first use and shared by everything below; main removes it. The process id separates runs
// that overlap.
fs::path work_dir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kestrelle-kit-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Points descriptor 1 at /dev/null for the object's lifetime. It works on the descriptor rather
// than on the stream, so output that bypasses stdio is hidden too.
class QuietStdout {
 public:
  QuietStdout() {
    // Pending report text has to go out before the switch, or it would be lost to /dev/null.
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    // Whatever was printed while quiet is pushed to /dev/null before the real output returns.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Loaded once and shared by reference; the guard lives inside the initialiser, so output is
// restored as soon as the sheets are parsed.
const svg_parser::GlyphCollection& glyphs() {
  static svg_parser::GlyphCollection g = [] {
    QuietStdout quiet;
    const fs::path svg = fs::path(KESTRELLE_RESOURCE_DIR) / "svg";
    return svg_parser::load_glyphs(svg / "en.svg", svg / "ru.svg");
  }();
  return g;
}

// One build with hinting off, for the files the other benchmarks start from.
const fs::path& built() {
  // The first call may also trigger the load in glyphs(), whose guard then nests inside this one;
  // they unwind in reverse order, so the real output comes back last.
  static fs::path dir = [] {
    fs::path d = work_dir() / "fonts";
    QuietStdout quiet;
    font_builder::build_fonts(glyphs(), settings::default_font_settings(), d.string());
    return d;
  }();
  return dir;
}

// Reads the file afresh on each call, and the first call also builds the fonts. Callers therefore
// fetch the bytes before their loops. The literal name has to match what build_fonts writes under
// the default settings.
std::vector<uint8_t> ttf_bytes() {
  return font_builder::read_file_bytes((built() / "Vantor-Regular.ttf").string());
}

void BM_BuildFonts(benchmark::State& state) {
  nlohmann::ordered_json config = nlohmann::ordered_json::object();
  // Argument 0 selects "none" and 1 selects "auto"; the other settings are left to
  // read_font_settings, which runs inside the timed loop.
  config["ttf_hinting"] = state.range(0) ? "auto" : "none";
  const std::string dir = (work_dir() / "whole").string();
  QuietStdout quiet;
  for (auto _ : state) {
    auto r = font_builder::build_fonts(glyphs(), settings::read_font_settings(config), dir);
    if (!r.errors.empty()) state.SkipWithError(r.errors[0].c_str());
  }
}

void BM_Autohint(benchmark::State& state) {
  const auto ttf = ttf_bytes();
  size_t size = 0;
  // Every iteration hints the same untouched input, never its own output, so bytes_out minus
  // bytes_in is the size change of a single pass.
  for (auto _ : state) size = font_builder::autohint_ttf(ttf).size();
  state.counters["bytes_in"] = static_cast<double>(ttf.size());
  state.counters["bytes_out"] = static_cast<double>(size);
}

void BM_WebKit(benchmark::State& state) {
  const auto ttf = ttf_bytes();
  const std::string dir = (work_dir() / "kit").string();
  // The folder is made ahead of the loop; each iteration then writes the kit to the same place.
  fs::create_directories(dir);
  QuietStdout quiet;
  for (auto _ : state)
    font_builder::write_web_kit(ttf, dir, "Vantor-Regular",
                                {"Vantor-Regular.woff2", "Vantor-Regular.ttf"});
}

void BM_FontFacts(benchmark::State& state) {
  const auto ttf = ttf_bytes();
  // Parses from memory, so disk access is not part of this time.
  for (auto _ : state) benchmark::DoNotOptimize(font_builder::read_font_facts(ttf));
}

void BM_Languages(benchmark::State& state) {
  const auto facts = font_builder::read_font_facts(ttf_bytes());
  std::set<uint32_t> cps;
  // Only the code points matter for coverage; the glyph ids are dropped. Building the set is setup
  // and not timed.
  for (const auto& [cp, gid] : facts.cmap) cps.insert(cp);
  for (auto _ : state) benchmark::DoNotOptimize(font_builder::language_support(cps));
}

// The report without the sanitizer (its child processes are timed apart,
// see the notes): reading the TTF, the checks and the languages.
void BM_ReportChecks(benchmark::State& state) {
  // A path is passed here rather than bytes, so reading the file counts towards the time, unlike
  // in BM_FontFacts.
  const std::string ttf = (built() / "Vantor-Regular.ttf").string();
  // Returns a default verdict at once, so no child process is started.
  auto no_sanitizer = [](const std::string&) { return font_builder::SanitizerVerdict{}; };
  for (auto _ : state)
    benchmark::DoNotOptimize(font_builder::make_font_report({{"ttf", ttf}}, no_sanitizer));
}

void BM_Zip(benchmark::State& state) {
  std::vector<font_builder::ZipEntry> entries;
  // These names have to exist in the folder built() fills. Their contents are loaded up front, so
  // only the archiving is timed.
  for (const char* name : {"Vantor-Regular.otf", "Vantor-Regular.ttf", "Vantor-Regular.woff2",
                           "Vantor-Regular.css", "Vantor-Regular-specimen.html"})
    entries.push_back({name, font_builder::read_file_bytes((built() / name).string()), 0});
  size_t size = 0;
  for (auto _ : state) size = font_builder::make_zip(entries).size();
  state.counters["bytes"] = static_cast<double>(size);
}

}  // namespace

// Wall-clock time is needed because work done on a second thread would not show in the main
// thread's CPU time.
BENCHMARK(BM_BuildFonts)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("hinting")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Autohint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebKit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontFacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Languages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportChecks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zip)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Deletes the fonts, the kit and the whole builds together; a failure goes to ec instead of
  // throwing.
  fs::remove_all(work_dir(), ec);
  return 0;
}
