// kestrelle-build: builds the fonts from "config.json" in the current folder.
// The sheets named by svg_en and svg_ru are loaded (English first), the
// fonts go to output_dir (default "../output/"), and the build result is
// printed after "Done:". Format failures are part of that result and still
// end with status 0; a missing or unusable configuration ends with status 1.
#include <fmt/format.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "font_app/build_run/build.h"
#include "font_app/settings/baseline_corrections.h"
#include "font_app/settings/record.h"
#include "font_app/svg_parser/load.h"
#include "util/regular_file.h"

namespace {

constexpr const char* CONFIG_FILE = "config.json";

[[noreturn]] void fail(const std::string& message) {
  std::fflush(stdout);
  fmt::print(stderr, "kestrelle-build: {}\n", message);
  std::exit(1);
}

std::string required_path(const nlohmann::ordered_json& config, const char* key) {
  auto it = config.find(key);
  if (it == config.end()) fail(fmt::format("{}: missing key \"{}\"", CONFIG_FILE, key));
  if (!it->is_string())
    fail(fmt::format("{}: \"{}\" must be a text (a file path), not {}", CONFIG_FILE, key,
                     it->dump()));
  return it->get<std::string>();
}

}  // namespace

int main(int argc, char**) {
  // A run lasts a few tens of milliseconds while its heap grows to a few
  // megabytes, on several threads at once. Growing the heap 4 MiB at a time
  // and never trimming it (below 128 MiB) saves most of the brk and munmap
  // calls, which change the memory map under the other threads' page faults
  // (the WOFF2 compressor's among them): about 1.5 ms of a 35 ms build on
  // 150 glyphs. At most that much freed memory stays with the process until
  // it ends.
  mallopt(M_TOP_PAD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);

  if (argc > 1) {
    fmt::print(stderr,
               "usage: kestrelle-build\n"
               "Builds the fonts described by config.json in the current folder.\n");
    return 2;
  }

  std::string text;
  try {
    text = util::read_regular_file(CONFIG_FILE);
  } catch (const util::FileReadError& e) {
    fail(fmt::format("cannot read {} in the current folder: {}", CONFIG_FILE, e.what()));
  }
  nlohmann::ordered_json config;
  try {
    config = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    fail(fmt::format("{} is not valid JSON: {}", CONFIG_FILE, e.what()));
  }
  if (!config.is_object()) fail(fmt::format("{} does not hold a JSON object", CONFIG_FILE));

  const std::string en = required_path(config, "svg_en");
  const std::string ru = required_path(config, "svg_ru");
  std::string output_dir = "../output/";
  if (auto it = config.find("output_dir"); it != config.end()) {
    if (!it->is_string())
      fail(fmt::format("{}: \"output_dir\" must be a text (a folder path), not {}", CONFIG_FILE,
                       it->dump()));
    output_dir = it->get<std::string>();
  }

  svg_parser::LoadedSheets sheets =
      svg_parser::load_sheets(en, ru, settings::baseline_corrections_from_config(config),
                              [](const svg_parser::SheetMessage& m) {
                                if (m.kind != svg_parser::SheetMessage::kSheetFailed) return;
                                fmt::print(stdout, "{}\n", svg_parser::message_line(m));
                                std::fflush(stdout);
                              });
  const svg_parser::GlyphCollection& glyphs = sheets.glyphs;
  fmt::print("Loaded {} glyphs\n", glyphs.size());
  for (const auto& c : sheets.dropped)
    fmt::print(
        "Baseline correction for row {} of the {} sheet ({}) no longer fits any row; not applied\n",
        c.row, c.sheet, c.chars);
  std::fflush(stdout);

  try {
    const font_builder::BuildSink printed{[](std::string_view line) {
                                            fmt::print(stdout, "{}\n", line);
                                            std::fflush(stdout);
                                          },
                                          [](std::string_view line) {
                                            fmt::print(stderr, "{}\n", line);
                                            std::fflush(stderr);
                                          }};
    font_builder::BuildResult result = font_builder::build_fonts(
        glyphs, settings::read_font_settings(config), output_dir, printed);
    fmt::print("Done: {}\n",
               result.to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::fflush(stdout);
  } catch (const std::exception& e) {
    fail(fmt::format("the build could not start: {}", e.what()));
  }
  return 0;
}
