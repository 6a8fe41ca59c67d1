// A sheet of any bytes, read from memory the way parse_svg_file reads a
// file: it either fails with one of the reader's own errors or gives glyphs
// whose records hold together; then rows are found as load_glyphs does.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "font_app/svg_parser/listing.h"
#include "font_app/svg_parser/path_data.h"
#include "font_app/svg_parser/rows.h"
#include "font_app/svg_parser/sheet.h"
#include "util/utf8.h"

using namespace svg_parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GlyphCollection glyphs;
  try {
    glyphs = parse_svg_text(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const SheetError&) {
    return 0;
  } catch (const PathDataError&) {
    return 0;
  }
  for (const GlyphInfo& g : glyphs) {
    auto cp = util::single_code_point(g.char_);
    if (!cp || *cp != g.unicode_val || g.segments.empty()) std::abort();
    if (!util::is_valid_utf8(g.path_data)) std::abort();
    for (double v : g.bbox)
      if (!std::isfinite(v)) std::abort();
    if (g.bbox[2] - g.bbox[0] < 1 || g.bbox[3] - g.bbox[1] < 1) std::abort();
  }
  std::vector<SheetRow> rows = find_rows(glyphs);
  if (rows.empty() != glyphs.empty()) std::abort();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].row != static_cast<int>(i) || !std::isfinite(rows[i].baseline)) std::abort();
    if (i > 0 && !(rows[i - 1].baseline <= rows[i].baseline)) std::abort();
  }
  for (const GlyphInfo& g : glyphs)
    if (g.row < 0 || static_cast<size_t>(g.row) >= rows.size() ||
        g.row_baseline != rows[static_cast<size_t>(g.row)].baseline)
      std::abort();
  (void)sheet_listing(glyphs);
  return 0;
}
