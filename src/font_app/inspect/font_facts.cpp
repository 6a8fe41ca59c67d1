#include "font_app/inspect/font_facts.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "opentype/sfnt.h"
#include "opentype/table_reader.h"
#include "opentype/table_readers.h"
#include "util/regular_file.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

constexpr uint16_t kWindows = 3, kWindowsUnicodeBmp = 1, kEnglishUnitedStates = 0x0409;
// Glyph names are cut to this many bytes, as font engines hand them out.
constexpr size_t kGlyphNameBytes = 255;

std::string utf16be_to_utf8(std::span<const uint8_t> p) {
  std::string out;
  const size_t len = p.size();
  for (size_t i = 0; i + 1 < len; i += 2) {
    char32_t cu = (char32_t{p[i]} << 8) | p[i + 1];
    if (cu >= 0xD800 && cu <= 0xDBFF && i + 3 < len) {
      const char32_t lo = (char32_t{p[i + 2]} << 8) | p[i + 3];
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cu = 0x10000 + ((cu - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    out += util::encode_utf8(cu);
  }
  return out;
}

const opentype::SfntTable* find_table(const opentype::SfntFont& font, std::string_view tag) {
  for (const auto& t : font.tables)
    if (t.tag == tag) return &t;
  return nullptr;
}

std::span<const uint8_t> required_table(const opentype::SfntFont& font, std::string_view tag) {
  if (const auto* t = find_table(font, tag)) return t->data;
  throw std::runtime_error("the font has no '" + std::string(tag) + "' table");
}

// OS/2 as far as its version promises; a shorter table counts as missing.
void read_os2(std::span<const uint8_t> data, FontFacts& facts) {
  const opentype::TableReader t(data, "OS/2");
  if (t.size() < 78) return;
  const uint16_t version = t.u16(0);
  if ((version >= 1 && t.size() < 86) || (version >= 2 && t.size() < 96)) return;
  facts.has_os2 = true;
  facts.weight_class = t.u16(4);
  facts.italic = (t.u16(62) & 1) != 0;
  facts.typo_ascender = t.s16(68);
  facts.typo_descender = t.s16(70);
  facts.win_ascent = t.u16(74);
  facts.win_descent = t.u16(76);
  if (version >= 2) {
    facts.x_height = t.s16(86);
    facts.cap_height = t.s16(88);
  }
}

}  // namespace

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  // Opened without blocking and refused unless it is a regular file.
  try {
    const std::string bytes = util::read_regular_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  } catch (const util::FileReadError& e) {
    throw std::runtime_error("cannot read " + path + ": " + e.reason());
  }
}

FontFacts read_font_facts_file(const std::string& path) {
  return read_font_facts(read_file_bytes(path));
}

FontFacts read_font_facts(const std::vector<uint8_t>& font) {
  FontFacts facts;
  const opentype::SfntFont sfnt = opentype::read_sfnt(font);
  for (const auto& t : sfnt.tables) facts.tables.push_back(t.tag);
  facts.cff = sfnt.sfntVersion == opentype::kSfntVersionCFF;

  facts.units_per_em = opentype::TableReader(required_table(sfnt, "head"), "head").u16(18);
  const auto hhea = required_table(sfnt, "hhea");
  const opentype::TableReader hhea_reader(hhea, "hhea");
  facts.hhea_ascender = hhea_reader.s16(4);
  facts.hhea_descender = hhea_reader.s16(6);
  const int num_glyphs = opentype::TableReader(required_table(sfnt, "maxp"), "maxp").u16(4);
  const std::vector<int> advances =
      opentype::read_advance_widths(hhea, required_table(sfnt, "hmtx"), num_glyphs);

  if (const auto* name = find_table(sfnt, "name")) {
    for (const auto& r : opentype::read_name_records(name->data))
      if (r.platform == kWindows && r.encoding == kWindowsUnicodeBmp &&
          r.language == kEnglishUnitedStates)
        facts.names[r.name_id] = utf16be_to_utf8(r.text);
  }
  auto name_or = [&](int a, int b) {
    if (facts.names.count(a)) return facts.names[a];
    return facts.names.count(b) ? facts.names[b] : std::string();
  };
  facts.family = name_or(16, 1);
  facts.style = name_or(17, 2);

  if (const auto* os2 = find_table(sfnt, "OS/2")) read_os2(os2->data, facts);
  if (const auto* cmap = find_table(sfnt, "cmap"))
    facts.cmap = opentype::read_unicode_cmap(cmap->data, num_glyphs);

  std::vector<std::string> names;
  if (facts.cff) {
    names = opentype::read_cff_glyph_names(required_table(sfnt, "CFF "));
  } else if (const auto* post = find_table(sfnt, "post")) {
    names = opentype::read_post_glyph_names(post->data, num_glyphs);
  }
  facts.glyphs.resize(static_cast<size_t>(num_glyphs));
  for (size_t i = 0; i < facts.glyphs.size(); ++i) {
    FactGlyph& g = facts.glyphs[i];
    g.advance = advances[i];
    if (i < names.size()) g.name = names[i].substr(0, kGlyphNameBytes);
  }
  return facts;
}

}  // namespace font_builder
