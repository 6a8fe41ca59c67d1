// Speed of the glyph sheet reader: path data in MB/s, and whole sheet loads
// next to pugixml's bare load of the same files (the reader should cost at
// most three times that, and grow linearly with the number of glyphs).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "font_app/svg_parser/load.h"
#include "font_app/svg_parser/path_data.h"
#include "font_app/svg_parser/sheet.h"

namespace {

namespace fs = std::filesystem;
using svg_parser::GlyphCollection;

const std::string kEn = KESTRELLE_RESOURCE_DIR "/svg/en.svg";
const std::string kRu = KESTRELLE_RESOURCE_DIR "/svg/ru.svg";

// The path data of both default sheets.
const std::vector<std::string>& default_path_data() {
  static const std::vector<std::string> data = [] {
    std::vector<std::string> out;
    for (const std::string& sheet : {kEn, kRu})
      for (const auto& g : svg_parser::parse_svg_file(sheet)) out.push_back(g.path_data);
    return out;
  }();
  return data;
}

// A sheet of `count` glyphs: the default outlines over and over, 40 to a row,
// each under its own character (CJK ideographs from U+4E00, named by the
// character itself), written once into a temporary folder.
const std::string& generated_sheet(int count) {
  static std::map<int, std::string> files;
  auto it = files.find(count);
  if (it != files.end()) return it->second;
  const auto& data = default_path_data();
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
  for (int i = 0; i < count; ++i) {
    if (i % 40 == 0) text += i == 0 ? "<g>\n" : "</g>\n<g>\n";
    char32_t cp = 0x4E00 + static_cast<char32_t>(i);
    std::string id = {static_cast<char>(0xE0 | (cp >> 12)),
                      static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (cp & 0x3F))};
    text += fmt::format("\t<path id=\"{}\" class=\"st1\" d=\"{}\"/>\n", id, data[i % data.size()]);
  }
  if (count > 0) text += "</g>\n";
  text += "</svg>\n";
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / fmt::format("svg_parser_bench.{}", getpid());
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / fmt::format("svg_parser_bench.{}", getpid()), ec);
    });
    return d;
  }();
  fs::path file = dir / fmt::format("sheet-{}.svg", count);
  std::ofstream(file, std::ios::binary) << text;
  return files.emplace(count, file.string()).first->second;
}

void BM_ParsePath(benchmark::State& state) {
  const auto& data = default_path_data();
  size_t bytes = 0;
  for (const auto& d : data) bytes += d.size();
  for (auto _ : state)
    for (const auto& d : data) benchmark::DoNotOptimize(svg_parser::parse_path(d));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParsePath);

void BM_LoadGlyphs_DefaultSheets(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(svg_parser::load_glyphs(kEn, kRu));
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * (fs::file_size(kEn) + fs::file_size(kRu))));
}
BENCHMARK(BM_LoadGlyphs_DefaultSheets);

void BM_PugixmlLoad_DefaultSheets(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& sheet : {kEn, kRu}) {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_file(sheet.c_str()));
    }
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * (fs::file_size(kEn) + fs::file_size(kRu))));
}
BENCHMARK(BM_PugixmlLoad_DefaultSheets);

// load_glyphs with the generated sheet as the English one and an empty
// Russian sheet.
void BM_LoadGlyphs_Generated(benchmark::State& state) {
  const std::string& sheet = generated_sheet(static_cast<int>(state.range(0)));
  const std::string& empty = generated_sheet(0);
  for (auto _ : state) benchmark::DoNotOptimize(svg_parser::load_glyphs(sheet, empty));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(sheet)));
}
BENCHMARK(BM_LoadGlyphs_Generated)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN);

void BM_PugixmlLoad_Generated(benchmark::State& state) {
  const std::string& sheet = generated_sheet(static_cast<int>(state.range(0)));
  const std::string& empty = generated_sheet(0);
  for (auto _ : state) {
    for (const std::string* file : {&sheet, &empty}) {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_file(file->c_str()));
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(sheet)));
}
BENCHMARK(BM_PugixmlLoad_Generated)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
