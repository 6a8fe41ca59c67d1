#include "font_app/svg_parser/listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "util/number_format.h"
#include "util/unicode.h"

namespace svg_parser {

std::string sheet_listing(const GlyphCollection& glyphs) {
  std::vector<const GlyphInfo*> sorted;
  sorted.reserve(glyphs.size());
  for (const GlyphInfo& g : glyphs) sorted.push_back(&g);
  std::stable_sort(sorted.begin(), sorted.end(), [](const GlyphInfo* a, const GlyphInfo* b) {
    return a->unicode_val < b->unicode_val;
  });

  auto bound = [](double v) { return util::format_shortest(util::round_to_decimals(v, 1)); };
  std::string out;
  for (const GlyphInfo* g : sorted) {
    fmt::format_to(std::back_inserter(out),
                   "  {} U+{:04X}  bbox=({}, {}, {}, {})  baseline={}  row={}\n",
                   util::quoted_literal(g->char_), static_cast<uint32_t>(g->unicode_val),
                   bound(g->bbox[0]), bound(g->bbox[1]), bound(g->bbox[2]), bound(g->bbox[3]),
                   util::format_fixed(g->row_baseline, 1), g->row);
  }
  fmt::format_to(std::back_inserter(out), "\nTotal glyphs: {}\n", glyphs.size());
  return out;
}

}  // namespace svg_parser
