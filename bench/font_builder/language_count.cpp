// The languages a font fully covers, as the font report counts them.
//
//   language_count FONT [--list]
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstring>
#include <exception>
#include <set>

#include "font_app/inspect/font_facts.h"
#include "font_app/inspect/languages.h"

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage, 1 a font that could not be processed, and 0 success.
  if (argc < 2) {
    fmt::print(stderr, "usage: language_count FONT [--list]\n");
    return 2;
  }
  try {
    const auto facts = font_builder::read_font_facts_file(argv[1]);
    std::set<uint32_t> cps;
    // Only the mapped characters count, so the glyph ids are ignored; the size of the set is the
    // character total printed below.
    for (const auto& [cp, gid] : facts.cmap) cps.insert(cp);
    const auto support = font_builder::language_support(cps);
    fmt::print("{} languages fully covered, {} near misses, {} characters mapped\n",
               support.full.size(), support.near.size(), cps.size());
    // The option is recognised only directly after the font; any other word there is ignored.
    if (argc > 2 && std::strcmp(argv[2], "--list") == 0) {
      for (const auto& l : support.full) fmt::print("  {}\n", l);
      for (const auto& n : support.near)
        fmt::print("  near: {} lacks {}\n", n.language, fmt::join(n.missing, " "));
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "{}\n", e.what());
    return 1;
  }
  return 0;
}
