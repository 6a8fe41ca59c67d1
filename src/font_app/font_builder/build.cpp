#include "font_app/font_builder/build.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "font_app/font_builder/font_facts.h"
#include "font_app/font_builder/glyph_plan.h"
#include "font_app/font_builder/hinting.h"
#include "font_app/font_builder/kit.h"
#include "font_app/font_builder/metrics.h"
#include "font_app/font_builder/otf_writer.h"
#include "font_app/font_builder/ttf_writer.h"
#include "opentype/font_builder.h"
#include "opentype/woff2.h"
#include "util/number_format.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

std::string demangled_type(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : t.name();
}

// Runs one format's step; on failure reports it on standard error and
// returns the error text "{FORMAT}: {error}".
template <typename Step>
bool run_format(const char* format, std::vector<std::string>& errors, Step step) {
  std::string message;
  std::string type;
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    message = e.what();
    type = demangled_type(typeid(e));
  } catch (...) {
    message = "unknown error";
    type = "unknown exception";
  }
  std::fflush(stdout);
  fmt::print(stderr, "{} build failed: {}: {}\n", format, type, message);
  std::fflush(stderr);
  errors.push_back(fmt::format("{}: {}", format, message));
  return false;
}

// The TrueType font `ttf` written as WOFF2 to `woff2_path` (its folder
// created when missing); prints "  WOFF2 saved: {path}".
void write_woff2(const std::vector<uint8_t>& ttf, const std::string& woff2_path) {
  std::vector<uint8_t> woff2 = opentype::woff2_from_sfnt(ttf);
  std::filesystem::create_directories(std::filesystem::absolute(woff2_path).parent_path());
  opentype::write_file_atomically(woff2_path, woff2);
  log_line(fmt::format("  WOFF2 saved: {}", woff2_path));
}

// The steps that start from the TTF just saved: the WOFF2, the web kit and,
// when asked for, the hinting. All three work from the same bytes, read
// from disk once. The hinter (the slowest step) and the kit (mostly waiting
// for its two files to reach the disk) run on threads of their own while
// this one compresses the WOFF2; the hinted TTF replaces the file on disk
// only after the WOFF2 and the kit were made from the unhinted one. The log
// lines are printed here, in a fixed order, once each step is done.
void finish_from_ttf(const nlohmann::ordered_json& config, const std::string& output_dir,
                     const std::string& base, BuildResult& result) {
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
    hinting = ttf_hinting_from_config(config);
  } catch (const std::exception& e) {
    hinting_error = e.what();
  }
  std::future<std::vector<uint8_t>> hinted;
  if (read_error.empty() && hinting == TtfHinting::Auto)
    hinted = std::async(std::launch::async, [&ttf] { return autohint_ttf(ttf); });

  // The kit names the WOFF2 before it exists; should the WOFF2 fail, the
  // kit is written again without it below.
  KitSources sources{base + ".woff2", base + ".ttf"};
  std::future<std::vector<std::string>> kit;
  if (read_error.empty())
    kit = std::async(std::launch::async,
                     [&, sources] { return write_web_kit(ttf, output_dir, base, sources); });

  if (run_format("WOFF2", result.errors, [&] {
        if (!read_error.empty()) throw std::runtime_error(read_error);
        write_woff2(ttf, woff2_path);
      }))
    result.files.emplace_back("woff2", woff2_path);

  if (kit.valid()) {
    run_format("Web kit", result.errors, [&] {
      std::vector<std::string> paths = kit.get();
      if (!result.has_file("woff2"))
        paths = write_web_kit(ttf, output_dir, base, KitSources{"", sources.ttf});
      log_line(fmt::format("  CSS saved: {}", paths.at(0)));
      log_line(fmt::format("  Specimen saved: {}", paths.at(1)));
    });
  }

  if (hinted.valid() || !hinting_error.empty()) {
    run_format("TTF hinting", result.errors, [&] {
      if (!hinting_error.empty()) throw std::invalid_argument(hinting_error);
      opentype::write_file_atomically(ttf_path, hinted.get());
      log_line(fmt::format("  TTF hinted: {}", ttf_path));
    });
  }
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
                        const nlohmann::ordered_json& config, const std::string& output_dir) {
  FontMetrics m = metrics_from_config(config);
  const ScaleBasis basis = scale_basis_from_config(config);
  m.scale = compute_scale(glyphs, m, basis);
  log_line(fmt::format(
      "  Scale: {}  (cap_height={} / {})", util::format_fixed(m.scale, 4), m.cap_height,
      basis == ScaleBasis::Capitals && drawn_heights(glyphs).cap_height > 0 ? "capital_height"
                                                                            : "tallest_glyph"));
  // The writers state cap_height and x_height in OS/2 and read them nowhere
  // else: the font states the heights as drawn.
  const StatedHeights stated = stated_heights(glyphs, m);
  m.cap_height = stated.cap_height;
  m.x_height = stated.x_height;

  const std::string base = font_file_base(config);
  const std::string otf_path = join_path(output_dir, base + ".otf");
  const std::string ttf_path = join_path(output_dir, base + ".ttf");

  BuildResult result;
  result.scale = util::round_to_decimals(m.scale, 5);

  if (run_format("OTF", result.errors, [&] { build_otf(glyphs, m, config, otf_path); }))
    result.files.emplace_back("otf", otf_path);
  if (run_format("TTF", result.errors, [&] { build_ttf(glyphs, m, config, ttf_path); }))
    result.files.emplace_back("ttf", ttf_path);
  if (result.has_file("ttf")) finish_from_ttf(config, output_dir, base, result);
  return result;
}

void build_woff2_from_ttf(const std::string& ttf_path, const std::string& woff2_path) {
  write_woff2(read_file_bytes(ttf_path), woff2_path);
}

}  // namespace font_builder
