#include "font_app/inspect/font_facts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "opentype/sfnt.h"
#include "util/regular_file.h"
#include "util/utf8.h"

namespace font_builder {

namespace {

// Curves become this many straight pieces in the polygon.
constexpr int kCurveSteps = 8;

struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType cannot start");
  }
  ~Library() { FT_Done_FreeType(lib); }
};

struct Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

std::string utf16be_to_utf8(const FT_Byte* p, FT_UInt len) {
  std::string out;
  for (FT_UInt i = 0; i + 1 < len; i += 2) {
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

// Walks one FreeType outline contour by contour.
std::vector<FactContour> contours_of(const FT_Outline& o) {
  std::vector<FactContour> out;
  int start = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    const int end = o.contours[c];
    FactContour contour;
    for (int i = start; i <= end; ++i) {
      contour.points.push_back(
          {static_cast<double>(o.points[i].x), static_cast<double>(o.points[i].y)});
      const int tag = FT_CURVE_TAG(o.tags[i]);
      contour.kinds.push_back(tag == FT_CURVE_TAG_ON ? 'o' : tag == FT_CURVE_TAG_CONIC ? 'q' : 'c');
    }
    start = end + 1;
    out.push_back(std::move(contour));
  }
  return out;
}

// Flattens the contours through FreeType's own walk of the outline, so the
// implied points of TrueType splines come out as FreeType sees them.
struct Flattener {
  std::vector<FactContour>* contours = nullptr;
  int index = -1;
  FactPoint last;

  std::vector<FactPoint>& poly() { return (*contours)[static_cast<size_t>(index)].polygon; }

  static int move_to(const FT_Vector* to, void* user) {
    auto* self = static_cast<Flattener*>(user);
    ++self->index;
    if (self->index >= static_cast<int>(self->contours->size())) return 1;
    self->last = {static_cast<double>(to->x), static_cast<double>(to->y)};
    self->poly().push_back(self->last);
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    auto* self = static_cast<Flattener*>(user);
    self->last = {static_cast<double>(to->x), static_cast<double>(to->y)};
    self->poly().push_back(self->last);
    return 0;
  }
  static int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* self = static_cast<Flattener*>(user);
    const FactPoint p0 = self->last;
    for (int s = 1; s <= kCurveSteps; ++s) {
      const double t = static_cast<double>(s) / kCurveSteps, u = 1 - t;
      self->poly().push_back({u * u * p0.x + 2 * u * t * c->x + t * t * to->x,
                              u * u * p0.y + 2 * u * t * c->y + t * t * to->y});
    }
    self->last = {static_cast<double>(to->x), static_cast<double>(to->y)};
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* self = static_cast<Flattener*>(user);
    const FactPoint p0 = self->last;
    for (int s = 1; s <= kCurveSteps; ++s) {
      const double t = static_cast<double>(s) / kCurveSteps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
      self->poly().push_back({a * p0.x + b * c1->x + cc * c2->x + d * to->x,
                              a * p0.y + b * c1->y + cc * c2->y + d * to->y});
    }
    self->last = {static_cast<double>(to->x), static_cast<double>(to->y)};
    return 0;
  }
};

void flatten(const FT_Outline& o, std::vector<FactContour>& contours) {
  FT_Outline_Funcs funcs{};
  funcs.move_to = Flattener::move_to;
  funcs.line_to = Flattener::line_to;
  funcs.conic_to = Flattener::conic_to;
  funcs.cubic_to = Flattener::cubic_to;
  Flattener f;
  f.contours = &contours;
  FT_Outline copy = o;
  FT_Outline_Decompose(&copy, &funcs, &f);
  // The closing edge back to the start is implied; drop a repeated start point.
  for (auto& c : contours)
    if (c.polygon.size() > 1 && c.polygon.front().x == c.polygon.back().x &&
        c.polygon.front().y == c.polygon.back().y)
      c.polygon.pop_back();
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

FontFacts read_font_facts(const std::vector<uint8_t>& font, GlyphOutlines outlines) {
  FontFacts facts;
  for (const auto& t : opentype::read_sfnt(font).tables) facts.tables.push_back(t.tag);
  facts.cff =
      font.size() >= 4 && font[0] == 'O' && font[1] == 'T' && font[2] == 'T' && font[3] == 'O';

  Library library;
  Face face;
  if (FT_New_Memory_Face(library.lib, font.data(), static_cast<FT_Long>(font.size()), 0,
                         &face.face))
    throw std::runtime_error("FreeType cannot open the font");
  FT_Face f = face.face;
  facts.units_per_em = f->units_per_EM;

  const FT_UInt name_count = FT_Get_Sfnt_Name_Count(f);
  for (FT_UInt i = 0; i < name_count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(f, i, &n)) continue;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && n.encoding_id == TT_MS_ID_UNICODE_CS &&
        n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES)
      facts.names[n.name_id] = utf16be_to_utf8(n.string, n.string_len);
  }
  auto name_or = [&](int a, int b) {
    if (facts.names.count(a)) return facts.names[a];
    return facts.names.count(b) ? facts.names[b] : std::string();
  };
  facts.family = name_or(16, 1);
  facts.style = name_or(17, 2);

  if (const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA))) {
    facts.hhea_ascender = hhea->Ascender;
    facts.hhea_descender = hhea->Descender;
  }
  if (const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    facts.has_os2 = true;
    facts.weight_class = os2->usWeightClass;
    facts.italic = (os2->fsSelection & 1) != 0;
    facts.typo_ascender = os2->sTypoAscender;
    facts.typo_descender = os2->sTypoDescender;
    facts.win_ascent = os2->usWinAscent;
    facts.win_descent = os2->usWinDescent;
    if (os2->version >= 2) {
      facts.x_height = os2->sxHeight;
      facts.cap_height = os2->sCapHeight;
    }
  }

  FT_UInt gid = 0;
  for (FT_ULong cp = FT_Get_First_Char(f, &gid); gid != 0; cp = FT_Get_Next_Char(f, cp, &gid))
    facts.cmap[static_cast<uint32_t>(cp)] = static_cast<int>(gid);

  facts.glyphs.resize(static_cast<size_t>(f->num_glyphs));
  for (FT_Long i = 0; i < f->num_glyphs; ++i) {
    FactGlyph& g = facts.glyphs[static_cast<size_t>(i)];
    char buf[256] = {0};
    if (FT_HAS_GLYPH_NAMES(f) &&
        FT_Get_Glyph_Name(f, static_cast<FT_UInt>(i), buf, sizeof buf) == 0)
      g.name = buf;
    if (FT_Load_Glyph(
            f, static_cast<FT_UInt>(i),
            FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM))
      throw std::runtime_error(fmt::format("FreeType cannot load glyph {}", i));
    g.advance = static_cast<int>(f->glyph->metrics.horiAdvance);
    if (outlines == GlyphOutlines::kSkipped) continue;
    const FT_Outline& o = f->glyph->outline;
    g.contours = contours_of(o);
    flatten(o, g.contours);
    if (o.n_points > 0) {
      FT_BBox box;
      FT_Outline_Get_BBox(const_cast<FT_Outline*>(&o), &box);
      g.has_bounds = true;
      g.x_min = static_cast<double>(box.xMin);
      g.y_min = static_cast<double>(box.yMin);
      g.x_max = static_cast<double>(box.xMax);
      g.y_max = static_cast<double>(box.yMax);
    }
  }
  return facts;
}

}  // namespace font_builder
