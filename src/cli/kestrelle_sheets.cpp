// kestrelle-sheets: loads the English and the Russian glyph sheet and lists
// every glyph with its bounds, baseline and row.
#include <cstdio>
#include <string_view>

#include "font_app/svg_parser/listing.h"
#include "font_app/svg_parser/load.h"

namespace {

constexpr const char* kUsage =
    "Usage: kestrelle-sheets [EN_SVG RU_SVG]\n"
    "Lists the glyphs of the English and the Russian glyph sheet.\n"
    "Without arguments it reads ../svg/en.svg and ../svg/ru.svg.\n";

}  // namespace

int main(int argc, char** argv) {
  const char* en = "../svg/en.svg";
  const char* ru = "../svg/ru.svg";
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 3) {
    en = argv[1];
    ru = argv[2];
  } else if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  svg_parser::GlyphCollection glyphs = svg_parser::load_glyphs(en, ru);
  std::string listing = svg_parser::sheet_listing(glyphs);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
