#include "font_app/build_run/build.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "font_app/compiler/font_writers.h"
#include "font_app/compiler/glyph_plan.h"
#include "font_app/compiler/metrics.h"
#include "font_app/inspect/font_facts.h"
#include "font_app/settings/check.h"
#include "font_app/webkit/hinting.h"
#include "font_app/webkit/kit.h"
#include "opentype/font_builder.h"
#include "opentype/woff2.h"
#include "util/number_format.h"
#include "util/regular_file.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

std::string demangled_type(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : t.name();
}

// What one format's step reported and whether it failed: its lines, the
// report of a failure and the error text "{FORMAT}: {error}".
struct FormatOutcome {
  bool ok = false;
  std::vector<std::string> log;
  std::string report;
  std::string error;
  BuildFailure failure;
};

// Runs one format's step with its lines held back (steps run on threads of
// their own and report in a fixed order).
template <typename Step>
FormatOutcome run_format(const char* format, Step step) {
  FormatOutcome o;
  const LineSink log = collect_lines(o.log);
  std::string message;
  std::string type;
  try {
    step(log);
    o.ok = true;
    return o;
  } catch (const std::exception& e) {
    message = e.what();
    type = demangled_type(typeid(e));
  } catch (...) {
    message = "unknown error";
    type = "unknown exception";
  }
  o.report = fmt::format("{} build failed: {}: {}", format, type, message);
  o.error = fmt::format("{}: {}", format, message);
  o.failure = BuildFailure{format, std::move(message)};
  return o;
}

// Passes a step's lines and report on, and records its error.
void report(FormatOutcome& o, const BuildSink& sink) {
  for (const auto& line : o.log) emit(sink.line, line);
  if (!o.report.empty()) emit(sink.failure, o.report);
}

// Reports a format's lines, in the order of the formats, and records its
// file or its error.
void settle(FormatOutcome&& o, const char* key, const std::string& path, BuildResult& result,
            const BuildSink& sink) {
  report(o, sink);
  if (o.ok)
    result.files.emplace_back(key, path);
  else {
    result.errors.push_back(std::move(o.error));
    result.failures.push_back(std::move(o.failure));
  }
}

// Reports what a step after the fonts (the web kit, the hinting) reported
// and records its error; it adds no file to the result.
void settle_step(FormatOutcome&& o, BuildResult& result, const BuildSink& sink) {
  report(o, sink);
  if (!o.ok) {
    result.errors.push_back(std::move(o.error));
    result.failures.push_back(std::move(o.failure));
  }
}

// The WOFF2 compression of the TTF as built, begun on a thread of its own
// while the TTF is written (and waits for the disk) and read back. Its
// result is taken only for the bytes it was made from: the WOFF2 stays made
// from the file on disk, and bytes read back that differ are compressed
// afresh.
struct EarlyWoff2 {
  const std::vector<uint8_t>* from = nullptr;
  std::future<std::vector<uint8_t>> woff2;
};

// The TrueType font `ttf` written as WOFF2 to `woff2_path` (its folder
// created when missing); reports "  WOFF2 saved: {path}".
void write_woff2(const std::vector<uint8_t>& ttf, const std::string& woff2_path,
                 const LineSink& log, EarlyWoff2* early = nullptr) {
  std::vector<uint8_t> woff2 = early && early->woff2.valid() && *early->from == ttf
                                   ? early->woff2.get()
                                   : opentype::woff2_from_sfnt(ttf);
  std::filesystem::create_directories(std::filesystem::absolute(woff2_path).parent_path());
  opentype::write_file_atomically(woff2_path, woff2);
  emit(log, fmt::format("  WOFF2 saved: {}", woff2_path));
}

// What follows a TTF that was written: the WOFF2, the web kit and, when
// asked for, the hinting. All three start from the same bytes, read from
// disk once. The hinter (the slowest of them) and the kit (mostly waiting
// for its two files to reach the disk) run on threads of their own while
// this one compresses the WOFF2; the hinted TTF replaces the file on disk
// only after the WOFF2 and the kit were made from the unhinted one.
struct AfterTtf {
  FormatOutcome woff2;
  std::optional<FormatOutcome> kit;
  std::optional<FormatOutcome> hinting;
};

AfterTtf finish_from_ttf(const settings::FontSettings& config, const std::string& output_dir,
                         const std::string& base, EarlyWoff2& early) {
  const std::string ttf_path = join_path(output_dir, base + ".ttf");
  const std::string woff2_path = join_path(output_dir, base + ".woff2");
  std::vector<uint8_t> ttf;
  std::string read_error;
  try {
    ttf = read_file_bytes(ttf_path);
  } catch (const std::exception& e) {
    read_error = e.what();
  }

  std::string hinting_error;
  TtfHinting hinting = TtfHinting::None;
  try {
    hinting = config.ttf_hinting_used();
  } catch (const std::exception& e) {
    hinting_error = e.what();
  }
  std::future<std::vector<uint8_t>> hinted;
  // The kit names the WOFF2 before it exists; should the WOFF2 fail, the
  // kit is written again without it below.
  const KitSources sources{base + ".woff2", base + ".ttf"};
  std::future<std::vector<std::string>> kit;
  if (read_error.empty()) {
    try {
      if (hinting == TtfHinting::Auto)
        hinted = std::async(std::launch::async, [&ttf] { return autohint_ttf(ttf); });
      kit = std::async(std::launch::async,
                       [&] { return write_web_kit(ttf, output_dir, base, sources); });
    } catch (const std::system_error&) {
      // No thread to be had: the steps run below, one after the other.
    }
  }

  AfterTtf after;
  after.woff2 = run_format("WOFF2", [&](const LineSink& log) {
    if (!read_error.empty()) throw std::runtime_error(read_error);
    write_woff2(ttf, woff2_path, log, &early);
  });
  if (read_error.empty()) {
    after.kit = run_format("Web kit", [&](const LineSink& log) {
      std::vector<std::string> paths =
          kit.valid() ? kit.get() : write_web_kit(ttf, output_dir, base, sources);
      if (!after.woff2.ok)
        paths = write_web_kit(ttf, output_dir, base, KitSources{"", sources.ttf});
      emit(log, fmt::format("  CSS saved: {}", paths.at(0)));
      emit(log, fmt::format("  Specimen saved: {}", paths.at(1)));
    });
  }
  if (!hinting_error.empty() || (read_error.empty() && hinting == TtfHinting::Auto)) {
    after.hinting = run_format("TTF hinting", [&](const LineSink& log) {
      if (!hinting_error.empty()) throw std::invalid_argument(hinting_error);
      opentype::write_file_atomically(ttf_path, hinted.valid() ? hinted.get() : autohint_ttf(ttf));
      emit(log, fmt::format("  TTF hinted: {}", ttf_path));
    });
  }
  return after;
}

}  // namespace

bool BuildResult::has_file(std::string_view format) const {
  for (const auto& [f, p] : files)
    if (f == format) return true;
  return false;
}

nlohmann::ordered_json BuildResult::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["errors"] = errors;
  j["files"] = nlohmann::ordered_json::object();
  for (const auto& [f, p] : files) j["files"][f] = p;
  j["scale"] = scale;
  return j;
}

BuildResult build_fonts(const svg_parser::GlyphCollection& glyphs,
                        const settings::FontSettings& config, const std::string& output_dir,
                        const BuildSink& sink) {
  settings::require_buildable(config);
  FontMetrics m = metrics_of(config);
  const ScaleBasis basis = config.scale_basis_used();
  m.scale = compute_scale(glyphs, m, basis);
  emit(sink.line, fmt::format("  Scale: {}  (cap_height={} / {})", util::format_fixed(m.scale, 4),
                              m.cap_height,
                              basis == ScaleBasis::Capitals && drawn_heights(glyphs).cap_height > 0
                                  ? "capital_height"
                                  : "tallest_glyph"));
  // The writers state cap_height and x_height in OS/2 and read them nowhere
  // else: the font states the heights as drawn.
  const StatedHeights stated = stated_heights(glyphs, m);
  m.cap_height = stated.cap_height;
  m.x_height = stated.x_height;

  const std::string base = font_file_base(config);
  const std::string otf_path = join_path(output_dir, base + ".otf");
  const std::string ttf_path = join_path(output_dir, base + ".ttf");
  const std::string woff2_path = join_path(output_dir, base + ".woff2");

  BuildResult result;
  result.scale = util::round_to_decimals(m.scale, 5);

  // Both writers follow one composition plan, made here; should making it
  // fail, each of them fails with that error.
  const SharedCompositionPlan plan = share_composition_plan(glyphs, m, config);

  // The OTF is built on a second thread while the TTF is built and
  // compressed into the WOFF2, which takes longest; each format's lines are
  // held back and printed in the order OTF, TTF, WOFF2.
  auto otf_step = [&] {
    return run_format(
        "OTF", [&](const LineSink& log) { build_otf(glyphs, m, config, otf_path, log, &plan); });
  };
  std::future<FormatOutcome> otf_future;
  try {
    otf_future = std::async(std::launch::async, otf_step);
  } catch (const std::system_error&) {
    // No second thread to be had: the OTF is built below, first.
  }
  FormatOutcome otf = otf_future.valid() ? FormatOutcome{} : otf_step();
  // The TTF's bytes are compressed into the WOFF2 (the longest step) while
  // they are written and read back.
  std::vector<uint8_t> ttf_built;
  EarlyWoff2 early{&ttf_built, {}};
  FormatOutcome ttf = run_format("TTF", [&](const LineSink& log) {
    ttf_built = ttf_in_memory(glyphs, m, config, log, &plan);
    try {
      early.woff2 = std::async(std::launch::async,
                               [&ttf_built] { return opentype::woff2_from_sfnt(ttf_built); });
    } catch (const std::system_error&) {
      // No thread to be had: the WOFF2 is compressed after the read-back.
    }
    save_font(ttf_built, "TTF", ttf_path, log);
  });
  std::optional<AfterTtf> after;
  if (ttf.ok) after = finish_from_ttf(config, output_dir, base, early);
  if (otf_future.valid()) otf = otf_future.get();

  settle(std::move(otf), "otf", otf_path, result, sink);
  settle(std::move(ttf), "ttf", ttf_path, result, sink);
  if (after) {
    settle(std::move(after->woff2), "woff2", woff2_path, result, sink);
    if (after->kit) settle_step(std::move(*after->kit), result, sink);
    if (after->hinting) settle_step(std::move(*after->hinting), result, sink);
  }
  return result;
}

void build_woff2_from_ttf(const std::string& ttf_path, const std::string& woff2_path,
                          const LineSink& log) {
  write_woff2(read_file_bytes(ttf_path), woff2_path, log);
}

}  // namespace font_builder
