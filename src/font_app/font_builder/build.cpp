#include "font_app/font_builder/build.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "font_app/font_builder/glyph_plan.h"
#include "font_app/font_builder/metrics.h"
#include "font_app/font_builder/otf_writer.h"
#include "font_app/font_builder/setting_ranges.h"
#include "font_app/font_builder/ttf_writer.h"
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
  check_stored_settings(config);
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
  const std::string woff2_path = join_path(output_dir, base + ".woff2");

  BuildResult result;
  result.scale = util::round_to_decimals(m.scale, 5);

  if (run_format("OTF", result.errors, [&] { build_otf(glyphs, m, config, otf_path); }))
    result.files.emplace_back("otf", otf_path);
  if (run_format("TTF", result.errors, [&] { build_ttf(glyphs, m, config, ttf_path); }))
    result.files.emplace_back("ttf", ttf_path);
  if (result.has_file("ttf")) {
    if (run_format("WOFF2", result.errors, [&] { build_woff2_from_ttf(ttf_path, woff2_path); }))
      result.files.emplace_back("woff2", woff2_path);
  }
  return result;
}

void build_woff2_from_ttf(const std::string& ttf_path, const std::string& woff2_path) {
  std::string bytes;
  try {
    bytes = util::read_regular_file(ttf_path);
  } catch (const util::FileReadError& e) {
    throw std::runtime_error("cannot read " + ttf_path + ": " + e.reason());
  }
  const std::vector<uint8_t> sfnt(bytes.begin(), bytes.end());
  std::vector<uint8_t> woff2 = opentype::woff2_from_sfnt(sfnt);
  std::filesystem::create_directories(std::filesystem::absolute(woff2_path).parent_path());
  opentype::write_file_atomically(woff2_path, woff2);
  log_line(fmt::format("  WOFF2 saved: {}", woff2_path));
}

}  // namespace font_builder
