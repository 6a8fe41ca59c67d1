#include "font_app/build_run/build.h"

#include "util/coded_error.h"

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
#include "util/side_task.h"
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
  util::FailureCode code;
  try {
    step(log);
    o.ok = true;
    return o;
  } catch (const std::exception& e) {
    message = e.what();
    type = demangled_type(util::exception_type(e));
    code = util::failure_code(e);
  } catch (...) {
    message = "unknown error";
    type = "unknown exception";
  }
  o.report = fmt::format("{} build failed: {}: {}", format, type, message);
  o.error = fmt::format("{}: {}", format, message);
  o.failure = BuildFailure{format, std::move(message), std::move(code)};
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

// The TrueType font `ttf` written as WOFF2 to `woff2_path` (its folder
// created when missing); reports "  WOFF2 saved: {path}". `woff2`, when
// given, is that WOFF2 already made.
void write_woff2(const std::vector<uint8_t>& ttf, const std::string& woff2_path,
                 const LineSink& log, std::vector<uint8_t>* woff2 = nullptr) {
  const std::vector<uint8_t> made = woff2 ? std::move(*woff2) : opentype::woff2_from_sfnt(ttf);
  std::filesystem::create_directories(std::filesystem::absolute(woff2_path).parent_path());
  opentype::write_file_atomically(woff2_path, made);
  emit(log, fmt::format("  WOFF2 saved: {}", woff2_path));
}

// The TTF's bytes saved, read back from disk, and the web kit made from what
// was read (the kit names the WOFF2 before it exists; should the WOFF2 fail,
// the kit is written again without it). This runs on a second thread while
// the caller compresses the bytes into the WOFF2, the longest step, and
// waits mostly for the disk. The hinter, when asked for, starts from the
// bytes read back on a thread of its own.
struct SavedTtf {
  FormatOutcome save;  // the TTF's "saved" line, or its failure
  std::shared_ptr<const std::vector<uint8_t>> read;
  std::string read_error;
  util::FailureCode read_error_code;
  TtfHinting hinting = TtfHinting::None;
  std::string hinting_error;
  util::FailureCode hinting_error_code;
  std::future<std::vector<uint8_t>> hinted;
  std::vector<std::string> kit_paths;
  std::exception_ptr kit_failure;
};

SavedTtf save_and_read_back(const std::vector<uint8_t>& built, const settings::FontSettings& config,
                            const std::string& output_dir, const std::string& base) {
  SavedTtf s;
  const std::string ttf_path = join_path(output_dir, base + ".ttf");
  s.save = run_format("TTF", [&](const LineSink& log) { save_font(built, "TTF", ttf_path, log); });
  if (!s.save.ok) return s;
  try {
    s.read = std::make_shared<const std::vector<uint8_t>>(read_file_bytes(ttf_path));
  } catch (const std::exception& e) {
    s.read_error = e.what();
    s.read_error_code = util::failure_code(e);
  }
  try {
    s.hinting = config.ttf_hinting_used();
  } catch (const std::exception& e) {
    s.hinting_error = e.what();
    s.hinting_error_code = util::failure_code(e);
  }
  if (!s.read) return s;
  if (s.hinting == TtfHinting::Auto) {
    try {
      s.hinted = std::async(std::launch::async, [read = s.read] { return autohint_ttf(*read); });
    } catch (const std::system_error&) {
      // No thread to be had: the hinting step hints.
    }
  }
  try {
    s.kit_paths =
        write_web_kit(*s.read, output_dir, base, KitSources{base + ".woff2", base + ".ttf"});
  } catch (...) {
    s.kit_failure = std::current_exception();
  }
  return s;
}

// What follows a TTF that was saved and read back: the WOFF2, the web kit
// and, when asked for, the hinting, reported in that order; the hinted TTF
// replaces the file on disk only after the WOFF2 and the kit were made from
// the unhinted one. `early` is the WOFF2 of the bytes as built (or how
// making it failed): it is taken only when those are the bytes read back,
// so the WOFF2 stays made from the file on disk.
struct AfterTtf {
  FormatOutcome woff2;
  std::optional<FormatOutcome> kit;
  std::optional<FormatOutcome> hinting;
};

AfterTtf finish_from_ttf(const std::string& output_dir, const std::string& base, SavedTtf& s,
                         const std::vector<uint8_t>& built, std::vector<uint8_t>& early,
                         const std::exception_ptr& early_failure) {
  const std::string ttf_path = join_path(output_dir, base + ".ttf");
  const std::string woff2_path = join_path(output_dir, base + ".woff2");
  AfterTtf after;
  after.woff2 = run_format("WOFF2", [&](const LineSink& log) {
    if (!s.read) throw util::Coded<std::runtime_error>(s.read_error, s.read_error_code);
    const bool as_built = *s.read == built;
    if (as_built && early_failure) std::rethrow_exception(early_failure);
    write_woff2(*s.read, woff2_path, log, as_built ? &early : nullptr);
  });
  if (s.read) {
    after.kit = run_format("Web kit", [&](const LineSink& log) {
      if (s.kit_failure) std::rethrow_exception(s.kit_failure);
      std::vector<std::string> paths = s.kit_paths;
      if (!after.woff2.ok)
        paths = write_web_kit(*s.read, output_dir, base, KitSources{"", base + ".ttf"});
      emit(log, fmt::format("  CSS saved: {}", paths.at(0)));
      emit(log, fmt::format("  Specimen saved: {}", paths.at(1)));
    });
  }
  if (!s.hinting_error.empty() || (s.read && s.hinting == TtfHinting::Auto)) {
    after.hinting = run_format("TTF hinting", [&](const LineSink& log) {
      if (!s.hinting_error.empty())
        throw util::Coded<std::invalid_argument>(s.hinting_error, s.hinting_error_code);
      opentype::write_file_atomically(ttf_path,
                                      s.hinted.valid() ? s.hinted.get() : autohint_ttf(*s.read));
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
  // compressed into the WOFF2, which takes longest (should that thread not
  // have begun by the end, it is built here: util::SideTask); each format's
  // lines are held back and printed in the order OTF, TTF, WOFF2.
  util::SideTask<FormatOutcome> otf_task([&] {
    return run_format(
        "OTF", [&](const LineSink& log) { build_otf(glyphs, m, config, otf_path, log, &plan); });
  });

  // The TTF's bytes are compressed into the WOFF2 (the longest step) here
  // while a second thread saves them, reads them back and makes the kit.
  std::vector<uint8_t> ttf_built;
  FormatOutcome ttf = run_format("TTF", [&](const LineSink& log) {
    ttf_built = ttf_in_memory(glyphs, m, config, log, &plan);
  });
  std::optional<AfterTtf> after;
  if (ttf.ok) {
    util::SideTask<SavedTtf> saved(
        [&] { return save_and_read_back(ttf_built, config, output_dir, base); });
    std::vector<uint8_t> early;
    std::exception_ptr early_failure;
    try {
      early = opentype::woff2_from_sfnt(ttf_built);
    } catch (...) {
      early_failure = std::current_exception();
    }
    SavedTtf& s = saved.get();
    ttf.log.insert(ttf.log.end(), s.save.log.begin(), s.save.log.end());
    if (!s.save.ok) {
      ttf.ok = false;
      ttf.report = std::move(s.save.report);
      ttf.error = std::move(s.save.error);
      ttf.failure = std::move(s.save.failure);
    } else {
      after = finish_from_ttf(output_dir, base, s, ttf_built, early, early_failure);
    }
  }
  FormatOutcome otf = std::move(otf_task.get());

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
