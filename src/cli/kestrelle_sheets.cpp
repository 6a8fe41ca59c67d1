// kestrelle-sheets: loads the English and the Russian glyph sheet and lists
// every glyph with its bounds, baseline and row; with --check also what the
// sheets hold that the glyphs do not show faithfully.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "font_app/svg_parser/listing.h"
#include "font_app/svg_parser/load.h"

namespace {

constexpr const char* kUsage =
    "Usage: kestrelle-sheets [--check] [EN_SVG RU_SVG]\n"
    "Lists the glyphs of the English and the Russian glyph sheet.\n"
    "Without sheet arguments it reads ../svg/en.svg and ../svg/ru.svg.\n"
    "--check  also prints a warning line for each element that is not drawn\n"
    "         faithfully, and exits with status 1 when there is any warning.\n";

}  // namespace

int main(int argc, char** argv) {
  const char* en = "../svg/en.svg";
  const char* ru = "../svg/ru.svg";
  std::vector<const char*> sheets;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      if (argc != 2) break;
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--check") {
      check = true;
      continue;
    }
    sheets.push_back(argv[i]);
  }
  if (sheets.size() == 2) {
    en = sheets[0];
    ru = sheets[1];
  } else if (!sheets.empty() || (argc > 1 && !check)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  bool warned = false;
  svg_parser::GlyphCollection glyphs =
      svg_parser::load_glyphs(en, ru, [&](const svg_parser::SheetMessage& m) {
        if (m.kind != svg_parser::SheetMessage::kSheetFailed && !check) return;
        warned = true;
        std::string line = svg_parser::message_line(m) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
      });
  std::string listing = svg_parser::sheet_listing(glyphs);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  if (std::fflush(stdout) != 0) return 1;
  return check && warned ? 1 : 0;
}
