// The build run as the command-line compiler runs it: the settings read
// from a configuration, the progress lines printed on standard output and
// the failures on standard error, so tests can capture them.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "font_app/build_run/build.h"
#include "font_app/settings/record.h"

namespace testbuild {

inline const font_builder::BuildSink& printed_sink() {
  static const font_builder::BuildSink sink{[](std::string_view line) {
                                              fmt::print(stdout, "{}\n", line);
                                              std::fflush(stdout);
                                            },
                                            [](std::string_view line) {
                                              fmt::print(stderr, "{}\n", line);
                                              std::fflush(stderr);
                                            }};
  return sink;
}

inline font_builder::BuildResult build_printed(const svg_parser::GlyphCollection& glyphs,
                                               const nlohmann::ordered_json& config,
                                               const std::string& output_dir) {
  return font_builder::build_fonts(glyphs, settings::read_font_settings(config), output_dir,
                                   printed_sink());
}

}  // namespace testbuild
