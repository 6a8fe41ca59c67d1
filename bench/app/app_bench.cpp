// The editor service's costs on the default sheets, in process:
//   LoadConfig          one load of the configuration (read, merge, rewrite)
//   GlyphList           the glyph list reply of a cached collection, built and
//                       written as JSON (what GET /api/glyphs does after the
//                       request has been read)
//   ComposedList        the reply's list of composed letters alone (from the
//                       drawn code points, as GlyphList writes it)
//   GlyphListHttp       GET /api/glyphs over loopback to a server in this
//                       process (kept-alive connection)
//   BuildFonts          load_glyphs + build_fonts into a temporary folder:
//                       a generation without the service
//   GenerateHttp        POST /api/generate over loopback
// The HTTP overhead of a generation is GenerateHttp - BuildFonts.
//
// The process runs with a temporary HOME and XDG_DATA_HOME and a temporary
// resource folder holding the shipped config.json and the default sheets
// (resources/svg, or the sheets named by KESTRELLE_BENCH_EN_SVG and
// KESTRELLE_BENCH_RU_SVG).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "font_app/app/config_store.h"
#include "font_app/app/glyph_cache.h"
#include "font_app/app/glyph_routes.h"
#include "font_app/app/server.h"
#include "font_app/app/session.h"
#include "font_app/build_run/build.h"
#include "font_app/settings/record.h"
#include "font_app/svg_parser/load.h"

namespace {

namespace fs = std::filesystem;

fs::path g_root;

fs::path sheet(const char* env, const char* name) {
  if (const char* p = std::getenv(env); p && *p) return p;
  return fs::path(KESTRELLE_SOURCE_RESOURCE_DIR) / "svg" / name;
}

// Sets up the temporary world; false when the sheets are missing.
bool make_world() {
  char tmpl[] = "/tmp/kestrelle-app-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_root = tmpl;
  const fs::path res = g_root / "resources";
  fs::create_directories(res / "svg");
  fs::create_directories(g_root / "home");
  fs::copy_file(fs::path(KESTRELLE_SOURCE_RESOURCE_DIR) / "config.json", res / "config.json");
  const fs::path en = sheet("KESTRELLE_BENCH_EN_SVG", "en.svg");
  const fs::path ru = sheet("KESTRELLE_BENCH_RU_SVG", "ru.svg");
  std::error_code ec;
  if (!fs::is_regular_file(en, ec) || !fs::is_regular_file(ru, ec)) {
    std::fprintf(stderr, "app_bench: the sheets %s and %s are missing\n", en.c_str(), ru.c_str());
    return false;
  }
  fs::copy_file(en, res / "svg" / "en.svg");
  fs::copy_file(ru, res / "svg" / "ru.svg");
  setenv("HOME", (g_root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  setenv("KESTRELLE_RESOURCE_DIR", res.c_str(), 1);
  return true;
}

// The service and the compiler log to standard output; keep it out of the report.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

// One server on a free loopback port for the whole run.
struct Service {
  Service() {
    server = app::create_app(app::RunSettings{});
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Service() {
    server->stop();
    thread.join();
  }
  std::unique_ptr<httplib::Server> server;
  int port = 0;
  std::thread thread;
};

Service& service() {
  static Service s;
  return s;
}

void BM_LoadConfig(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(app::load_config());
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond);

void BM_GlyphList(benchmark::State& state) {
  const app::Config config = app::load_config();
  app::EditorSession session(std::make_shared<app::ServiceLifetime>());
  session.glyphs().glyphs(config);  // warm the cache
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = app::glyph_list(session, config);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GlyphList)->Unit(benchmark::kMillisecond);

void BM_ComposedList(benchmark::State& state) {
  const app::Config config = app::load_config();
  app::EditorSession session(std::make_shared<app::ServiceLifetime>());
  std::vector<char32_t> drawn;
  for (const auto& g : *session.glyphs().glyphs(config))
    drawn.push_back(static_cast<char32_t>(g.unicode_val));
  const settings::FontSettings fs = settings::read_font_settings(config);
  size_t letters = 0;
  for (auto _ : state) {
    std::string text = app::composed_list(drawn, fs);
    letters = static_cast<size_t>(std::count(text.begin(), text.end(), '{'));
    benchmark::DoNotOptimize(text);
  }
  state.counters["letters"] = static_cast<double>(letters);
}
BENCHMARK(BM_ComposedList)->Unit(benchmark::kMicrosecond);

void BM_GlyphListHttp(benchmark::State& state) {
  httplib::Client cli("127.0.0.1", service().port);
  cli.set_keep_alive(true);
  cli.Get("/api/glyphs");  // warm the cache
  for (auto _ : state) {
    auto res = cli.Get("/api/glyphs");
    if (!res || res->status != 200) state.SkipWithError("GET /api/glyphs failed");
  }
}
BENCHMARK(BM_GlyphListHttp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildFonts(benchmark::State& state) {
  QuietStdout quiet;
  const app::Config config = app::load_config();
  const std::string en = (g_root / "resources" / "svg" / "en.svg").string();
  const std::string ru = (g_root / "resources" / "svg" / "ru.svg").string();
  const std::string out = (g_root / "out").string();
  fs::create_directories(out);
  for (auto _ : state) {
    auto glyphs = svg_parser::load_glyphs(en, ru);
    auto result = font_builder::build_fonts(glyphs, settings::read_font_settings(config), out);
    if (!result.errors.empty()) state.SkipWithError(result.errors.front().c_str());
  }
}
BENCHMARK(BM_BuildFonts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GenerateHttp(benchmark::State& state) {
  QuietStdout quiet;
  httplib::Client cli("127.0.0.1", service().port);
  cli.set_keep_alive(true);
  cli.set_read_timeout(120, 0);
  for (auto _ : state) {
    auto res = cli.Post("/api/generate");
    if (!res || res->status != 200) state.SkipWithError("POST /api/generate failed");
  }
}
BENCHMARK(BM_GenerateHttp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!make_world()) return 0;  // nothing to measure without the sheets
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_root, ec);
  return 0;
}
