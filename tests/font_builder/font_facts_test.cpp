// The font facts read from the tables of fonts we build, against FreeType's
// reading of the same files; and damaged fonts refused with an error.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <functional>
#include <string>
#include <vector>

#include "font_app/inspect/font_facts.h"
#include "opentype/encoders.h"
#include "opentype/font_builder.h"
#include "opentype/sfnt.h"
#include "util/utf8.h"

namespace {

using font_builder::FontFacts;

// The place of an entry in kGlyphs is its glyph id, since make_font builds the glyph order from
// that list and the tests compare glyphs by index.
struct Glyph {
  std::string name;
  // Empty for a glyph no character maps to, such as A.alt; two entries map both characters to the
  // same glyph, as 0x41 and 0x391 do for A.
  std::vector<uint32_t> cps;
  int advance;
};

// Custom and standard names, a glyph for two characters, one for none, and
// a character past the Basic Multilingual Plane (the format 12 subtable).
const std::vector<Glyph> kGlyphs = {{".notdef", {}, 500},       {"space", {0x20}, 250},
                                    {"A", {0x41, 0x391}, 600},  {"Zhe-cy", {0x416}, 820},
                                    {"u1D538", {0x1D538}, 640}, {"A.alt", {}, 610},
                                    {"zero", {0x30}, 550}};

// Builds a complete font in memory from kGlyphs, with the same shapes, names and metrics for both
// flavors, so a difference between the two runs points to the outline format or its tables.
std::vector<uint8_t> make_font(bool cff) {
  opentype::FontBuilder fb(cff ? opentype::Flavor::CFF : opentype::Flavor::TrueType, 2048);
  std::vector<std::string> order;
  opentype::CharacterMap cmap;
  std::map<std::string, opentype::HorizontalMetric> metrics;
  std::map<std::string, opentype::Charstring> programs;
  std::map<std::string, opentype::TrueTypeGlyph> outlines;
  for (const auto& g : kGlyphs) {
    order.push_back(g.name);
    for (uint32_t cp : g.cps) cmap[cp] = g.name;
    // The left side bearing is 0 because the drawn box starts at x = 0.
    metrics[g.name] = {g.advance, 0};
    // Draws through the common sink interface, so both encoders receive the same calls. Each glyph
    // but the space is a box 700 high and 100 narrower than its advance: A, 600 wide, gets a box
    // from 0 to 500.
    auto draw = [&](opentype::OutlineSink& pen) {
      if (g.name == "space") return;
      pen.moveTo({0, 0});
      pen.lineTo({0, 700});
      pen.lineTo({g.advance - 100, 700});
      pen.lineTo({g.advance - 100, 0});
      pen.closePath();
    };
    if (cff) {
      // A charstring carries its own width, so this pen needs the advance; a TrueType outline does
      // not, and its advance stands in hmtx alone.
      opentype::CharstringEncoder pen(g.advance);
      draw(pen);
      programs[g.name] = pen.charstring();
    } else {
      opentype::TrueTypeGlyphEncoder pen;
      draw(pen);
      outlines[g.name] = pen.glyph();
    }
  }
  // This order fixes the glyph ids: u1D538 is fifth and gets id 4, which the cmap check below
  // relies on.
  fb.setupGlyphOrder(order);
  fb.setupCharacterMap(cmap);
  if (cff)
    fb.setupCFF({"Kestrel-BoldItalic", "Kestrel Bold Italic", "Kestrel", "Bold", ""},
                std::move(programs), {0, 0});
  else
    fb.setupGlyf(std::move(outlines));
  fb.setupHorizontalMetrics(std::move(metrics));
  fb.setupHorizontalHeader(1600, -450);
  // The bytes are the UTF-8 form of U+1D538, which UTF-16 stores as the pair D835 DD38, so reading
  // this name back exercises surrogate decoding. Name 16 differs from name 1 so that the test can
  // tell which of them the reader takes as the family.
  fb.setupNameTable({{1, "Kestrel \xF0\x9D\x94\xB8"},  // a name beyond U+FFFF
                     {2, "Bold Italic"},
                     {4, "Kestrel Bold Italic"},
                     {6, "Kestrel-BoldItalic"},
                     {16, "Kestrel Family"}});
  fb.setupOS2({1500, -400, 0, 1700, 500, 1000, 1400, 0});
  fb.setupPost();
  fb.setupHead(2048);
  return fb.build();
}

// The same facts as FreeType reads them.
FontFacts freetype_facts(const std::vector<uint8_t>& font) {
  FontFacts facts;
  FT_Library lib;
  FT_Face f;
  if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType");
  // FreeType reads from the caller's buffer without copying it, so the font must outlive the face.
  if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &f))
    throw std::runtime_error("FreeType cannot open the font");
  facts.units_per_em = f->units_per_EM;
  for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(f); ++i) {
    FT_SfntName n;
    // A failed call returns non-zero and ends the test before the unfilled record is looked at.
    // Only Windows Unicode names in US English are kept, so a name repeated for another platform
    // cannot overwrite one.
    if (FT_Get_Sfnt_Name(f, i, &n) || n.platform_id != TT_PLATFORM_MICROSOFT ||
        n.encoding_id != TT_MS_ID_UNICODE_CS || n.language_id != TT_MS_LANGID_ENGLISH_UNITED_STATES)
      continue;
    std::u16string text;
    // The name is big-endian UTF-16 without a terminator, and string_len counts bytes, hence steps
    // of two; an odd last byte would be dropped.
    for (FT_UInt k = 0; k + 1 < n.string_len; k += 2)
      text.push_back(static_cast<char16_t>(n.string[k] << 8 | n.string[k + 1]));
    std::u32string decoded;
    for (size_t k = 0; k < text.size(); ++k) {
      char32_t c = text[k];
      // Joins a surrogate pair and steps over its second half: D835 DD38 gives 0x10000 + (0x35 <<
      // 10) + 0x138 = 0x1D538. A high surrogate at the very end stays as it is.
      if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size())
        c = 0x10000 + ((c - 0xD800) << 10) + (text[++k] - 0xDC00);
      decoded.push_back(c);
    }
    facts.names[n.name_id] = util::encode_utf8(decoded);
  }
  // The table structures belong to the face, so their values are copied out before FT_Done_Face.
  const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  facts.hhea_ascender = hhea->Ascender;
  facts.hhea_descender = hhea->Descender;
  const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  facts.has_os2 = os2 != nullptr;
  facts.weight_class = os2->usWeightClass;
  // Bit 0 of fsSelection is the italic flag.
  facts.italic = os2->fsSelection & 1;
  facts.typo_ascender = os2->sTypoAscender;
  facts.typo_descender = os2->sTypoDescender;
  facts.win_ascent = os2->usWinAscent;
  facts.win_descent = os2->usWinDescent;
  facts.x_height = os2->sxHeight;
  facts.cap_height = os2->sCapHeight;
  FT_UInt gid = 0;
  // FreeType reports the end of the character map by setting gid to 0, so characters mapped to
  // .notdef would not be listed.
  for (FT_ULong cp = FT_Get_First_Char(f, &gid); gid != 0; cp = FT_Get_Next_Char(f, cp, &gid))
    facts.cmap[static_cast<uint32_t>(cp)] = static_cast<int>(gid);
  for (FT_Long i = 0; i < f->num_glyphs; ++i) {
    font_builder::FactGlyph g;
    char buf[256] = {0};
    // If FreeType has no name for the glyph, the name stays empty and the comparison with kGlyphs
    // fails.
    if (FT_Get_Glyph_Name(f, static_cast<FT_UInt>(i), buf, sizeof buf) == 0) g.name = buf;
    // Without scaling the advance comes in font units, and no pixel size has to be set first. Each
    // load reuses the same glyph slot, so the advance is copied before the next one.
    FT_Load_Glyph(f, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE);
    g.advance = static_cast<int>(f->glyph->metrics.horiAdvance);
    facts.glyphs.push_back(g);
  }
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return facts;
}

TEST(FontFacts, TablesReadAsFreeTypeReadsThem) {
  for (bool cff : {false, true}) {
    SCOPED_TRACE(cff ? "CFF" : "TrueType");
    const auto font = make_font(cff);
    const FontFacts ours = font_builder::read_font_facts(font);
    const FontFacts ft = freetype_facts(font);
    // Flavor, family and style are checked against known values because freetype_facts does not
    // fill them in.
    EXPECT_EQ(ours.cff, cff);
    EXPECT_EQ(ours.names, ft.names);
    EXPECT_EQ(ours.family, "Kestrel Family");
    EXPECT_EQ(ours.style, "Bold Italic");
    EXPECT_EQ(ours.names.at(1), "Kestrel \xF0\x9D\x94\xB8");
    EXPECT_EQ(ours.units_per_em, ft.units_per_em);
    EXPECT_EQ(ours.hhea_ascender, ft.hhea_ascender);
    EXPECT_EQ(ours.hhea_descender, ft.hhea_descender);
    EXPECT_TRUE(ours.has_os2);
    // The first element spells out std::pair to fix the type of the list; the bare braces after it
    // then convert to that type.
    for (auto [a, b] : {std::pair{ours.weight_class, ft.weight_class},
                        {ours.typo_ascender, ft.typo_ascender},
                        {ours.typo_descender, ft.typo_descender},
                        {ours.win_ascent, ft.win_ascent},
                        {ours.win_descent, ft.win_descent},
                        {ours.x_height, ft.x_height},
                        {ours.cap_height, ft.cap_height}})
      EXPECT_EQ(a, b);
    EXPECT_EQ(ours.italic, ft.italic);
    EXPECT_EQ(ours.cmap, ft.cmap);
    // Seven glyphs yield six characters: A has two, .notdef and A.alt have none.
    EXPECT_EQ(ours.cmap.size(), 6u);
    EXPECT_EQ(ours.cmap.at(0x1D538), 4);
    // Both counts must hold before the loop, which indexes all three lists with the same i.
    ASSERT_EQ(ours.glyphs.size(), kGlyphs.size());
    ASSERT_EQ(ft.glyphs.size(), kGlyphs.size());
    for (size_t i = 0; i < kGlyphs.size(); ++i) {
      EXPECT_EQ(ours.glyphs[i].name, kGlyphs[i].name);
      EXPECT_EQ(ours.glyphs[i].name, ft.glyphs[i].name);
      EXPECT_EQ(ours.glyphs[i].advance, ft.glyphs[i].advance) << kGlyphs[i].name;
    }
  }
}

// Table surgery on a built font.
std::vector<uint8_t> table(const std::vector<uint8_t>& font, const std::string& tag) {
  for (const auto& t : opentype::read_sfnt(font).tables)
    if (t.tag == tag) return t.data;
  // A logic_error is no runtime_error, so a mistake in the test's own setup cannot pass for the
  // refusal the tests expect.
  throw std::logic_error("no table " + tag);
}
using Edit = std::function<void(std::vector<uint8_t>&)>;
// Applies the edit to a copy of one table and returns a new font; the font passed in is unchanged
// and can serve the next case.
std::vector<uint8_t> edited(const std::vector<uint8_t>& font, const std::string& tag, Edit edit) {
  auto data = table(font, tag);
  edit(data);
  return opentype::with_sfnt_table(font, tag, std::move(data));
}
std::vector<uint8_t> without(const std::vector<uint8_t>& font, const std::string& tag) {
  auto sfnt = opentype::read_sfnt(font);
  std::erase_if(sfnt.tables, [&](const auto& t) { return t.tag == tag; });
  return opentype::assemble_sfnt(sfnt.sfntVersion, std::move(sfnt.tables));
}
// Overwrites two bytes in big-endian order, as sfnt tables store numbers. The table never grows:
// at() throws std::out_of_range, a logic_error, for an offset past its end.
void put16(std::vector<uint8_t>& d, size_t at, uint16_t v) {
  d.at(at) = static_cast<uint8_t>(v >> 8);
  d.at(at + 1) = static_cast<uint8_t>(v);
}
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  put16(d, at, static_cast<uint16_t>(v >> 16));
  put16(d, at + 2, static_cast<uint16_t>(v));
}
// Where the cmap subtable of a format starts.
size_t subtable(const std::vector<uint8_t>& cmap, uint16_t format) {
  // Bytes 2 and 3 hold the number of encoding records. These start at byte 4 and take 8 bytes
  // each, with the subtable offset in their last four, hence 8 + 8 * i.
  for (size_t i = 0; i < (size_t{cmap[2]} << 8 | cmap[3]); ++i) {
    const size_t at =
        cmap[8 + 8 * i] << 24 | cmap[9 + 8 * i] << 16 | cmap[10 + 8 * i] << 8 | cmap[11 + 8 * i];
    if ((cmap[at] << 8 | cmap[at + 1]) == format) return at;
  }
  throw std::logic_error("no such cmap subtable");
}

TEST(FontFacts, DamagedFontsAreRefused) {
  const auto ttf = make_font(false), otf = make_font(true);
  struct Case {
    const char* what;
    std::vector<uint8_t> font;
  };
  // The offsets follow the table layouts. In name, 6 + 10 is the string offset of the first
  // record, after a 6-byte header; in cmap, 8 + 8 * 3 is the subtable offset of the fourth record.
  // In format 12, the group count is at 12 and the first group's end character at 16 + 4. Cutting
  // hmtx to 6 bytes leaves one and a half 4-byte metrics, and cutting post to 36 leaves one glyph
  // index after the 32-byte header and 2-byte count.
  const Case cases[] = {
      {"file cut in half", std::vector<uint8_t>(ttf.begin(), ttf.begin() + ttf.size() / 2)},
      {"no head", without(ttf, "head")},
      {"no hmtx", without(ttf, "hmtx")},
      {"head cut short", edited(ttf, "head", [](auto& d) { d.resize(12); })},
      {"hmtx shorter than its long metrics", edited(ttf, "hmtx", [](auto& d) { d.resize(6); })},
      {"name string past the storage",
       edited(ttf, "name", [](auto& d) { put16(d, 6 + 10, 0xFFF0); })},
      {"name records past the end", edited(ttf, "name", [](auto& d) { put16(d, 2, 0x4000); })},
      {"cmap subtable offset past the end",
       edited(ttf, "cmap", [](auto& d) { put32(d, 8 + 8 * 3, 0xFFFFFF); })},
      {"cmap format 4 segments past the end", edited(ttf, "cmap",
                                                     [](auto& d) {
                                                       // Points the fourth encoding record at the format 4
                                                       // subtable, so that a reader following this record
                                                       // has to parse the damaged segments.
                                                       put32(d, 8 + 8 * 3,
                                                             static_cast<uint32_t>(subtable(d, 4)));
                                                       // Offset 6 holds twice the segment count; 0xFFFE
                                                       // claims 32767 segments, at 8 bytes each far more
                                                       // than the table holds.
                                                       put16(d, subtable(d, 4) + 6, 0xFFFE);
                                                     })},
      {"cmap format 12 groups past the end",
       edited(ttf, "cmap", [](auto& d) { put32(d, subtable(d, 12) + 12, 0x10000000); })},
      {"cmap format 12 group beyond Unicode",
       edited(ttf, "cmap", [](auto& d) { put32(d, subtable(d, 12) + 16 + 4, 0xFFFFFFFF); })},
      {"cmap format 4 segments out of order",
       edited(ttf, "cmap",
              [](auto& d) {
                const size_t at = subtable(d, 4);
                put32(d, 8 + 8 * 3, static_cast<uint32_t>(subtable(d, 4)));
                // End codes start at offset 14, after seven 16-bit header fields, and must ascend;
                // 0xFFFE still lies below the 0xFFFF of the closing segment.
                put16(d, at + 14, 0xFFFE);  // the first segment now ends after the next
              })},
      {"post string cut short", edited(ttf, "post", [](auto& d) { d.resize(d.size() - 2); })},
      {"post cut inside its index", edited(ttf, "post", [](auto& d) { d.resize(36); })},
      {"CFF cut in half", edited(otf, "CFF ", [](auto& d) { d.resize(d.size() / 2); })},
      {"CFF cut inside its Top DICT", edited(otf, "CFF ", [](auto& d) { d.resize(12); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(font_builder::read_font_facts(c.font), std::runtime_error);
  }
}

// Any byte of the tables read set to 0x00 or 0xFF: the font is read or
// refused with std::runtime_error, nothing else.
TEST(FontFacts, GarbledTablesNeverEscapeAsAnythingButAnError) {
  for (bool cff : {false, true}) {
    const auto font = make_font(cff);
    for (const char* tag :
         {"head", "hhea", "maxp", "hmtx", "name", "cmap", "post", "OS/2", "CFF "}) {
      // A TrueType font has no CFF table, and table() would throw.
      if (!cff && std::string(tag) == "CFF ") continue;
      const auto original = table(font, tag);
      for (size_t at = 0; at < original.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
          // Starts from the intact table each time, so exactly one byte is in question and a
          // failure message names it.
          auto data = original;
          data[at] = value;
          const auto garbled = opentype::with_sfnt_table(font, tag, std::move(data));
          try {
            // The facts are discarded: a changed byte may well give different but readable values,
            // and only the kind of exception matters.
            font_builder::read_font_facts(garbled);
          } catch (const std::runtime_error&) {
          } catch (const std::exception& e) {
            // Reached by exceptions such as std::out_of_range or std::bad_alloc; the runtime_error
            // handler has to stand first, as it would otherwise be caught here too. The cast
            // prints the byte as a number instead of a character.
            ADD_FAILURE() << tag << " byte " << at << " = " << int{value} << ": " << e.what();
          }
        }
      }
    }
  }
}

}  // namespace
