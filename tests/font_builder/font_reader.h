// Reads a font file back with FreeType for the tests: glyph names, the
// character map, raw hmtx entries, name records, OS/2 and hhea values,
// outlines flattened to polylines, and rendered glyph boxes. Also runs
// ots-sanitize on a file.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <sys/wait.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fontread {

// Coordinates are font units held as doubles, so points sampled along a curve keep their
// fractions.
struct Pt {
  double x, y;
};
using Polyline = std::vector<Pt>;

struct Metric {
  int advance;
  int lsb;
};

// Runs ots-sanitize on `path`; returns its exit status and fills `output`.
inline int ots_sanitize(const std::string& path, std::string* output = nullptr) {
  // The single quotes keep spaces in the path from splitting it, and 2>&1 puts diagnostics into
  // the same pipe, so they end up in `output`.
  std::string cmd = "/usr/bin/ots-sanitize '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose gives a wait status, not an exit code. A process ended by a signal has no exit code and
  // yields -1, the same as a failed popen.
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Font {
 public:
  explicit Font(const std::string& path) {
    if (FT_Init_FreeType(&lib_)) throw std::runtime_error("FreeType init");
    if (FT_New_Face(lib_, path.c_str(), 0, &face_)) throw std::runtime_error("cannot open " + path);
  }
  ~Font() {
    // The face belongs to the library and FT_Done_FreeType would destroy it too, so it has to be
    // released first.
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  // A copy would hold the same two FreeType handles and release them a second time.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  FT_Face face() const { return face_; }
  int num_glyphs() const { return static_cast<int>(face_->num_glyphs); }
  int upm() const { return face_->units_per_EM; }

  std::string glyph_name(unsigned gid) const {
    char buf[128] = {0};
    // FreeType returns non-zero on failure, so a glyph whose name cannot be read gets an empty
    // name rather than an exception.
    if (FT_Get_Glyph_Name(face_, gid, buf, sizeof buf)) return "";
    return buf;
  }
  std::vector<std::string> glyph_order() const {
    std::vector<std::string> names;
    for (int i = 0; i < num_glyphs(); ++i) names.push_back(glyph_name(i));
    return names;
  }
  // Scans glyphs in index order, so a duplicated name resolves to its lowest index; an unknown
  // name gives -1.
  int gid(const std::string& name) const {
    for (int i = 0; i < num_glyphs(); ++i)
      if (glyph_name(i) == name) return i;
    return -1;
  }
  // Code point -> glyph name, over the Unicode cmap.
  std::map<uint32_t, std::string> cmap() const {
    std::map<uint32_t, std::string> m;
    // This changes the charmap selected on the shared face, which later lookups such as exact_box
    // also use.
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    FT_UInt gi = 0;
    FT_ULong c = FT_Get_First_Char(face_, &gi);
    // FreeType signals the end of the map with glyph index 0, not with a particular code point.
    while (gi != 0) {
      m[static_cast<uint32_t>(c)] = glyph_name(gi);
      c = FT_Get_Next_Char(face_, c, &gi);
    }
    return m;
  }

  std::vector<uint8_t> table(FT_ULong tag) const {
    FT_ULong len = 0;
    // With a null buffer and a zero length FreeType only reports the table's size; the second call
    // then fills a buffer of exactly that size. A table that is absent gives an empty vector.
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &len)) return {};
    std::vector<uint8_t> data(len);
    FT_Load_Sfnt_Table(face_, tag, 0, data.data(), &len);
    return data;
  }
  bool has_table(FT_ULong tag) const {
    FT_ULong len = 0;
    return FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &len) == 0;
  }

  // hmtx as stored, by glyph name.
  std::map<std::string, Metric> hmtx() const {
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    auto data = table(TTAG_hmtx);
    // Font tables are big-endian. The at() calls make a table that is too short throw instead of
    // reading past its end.
    auto u16 = [&](size_t o) { return static_cast<int>(data.at(o) << 8 | data.at(o + 1)); };
    // Bearings are signed: the stored 0xFFF6 reads as 65526 and becomes -10.
    auto s16 = [&](size_t o) { return static_cast<int>(static_cast<int16_t>(u16(o))); };
    std::map<std::string, Metric> m;
    // Only the first n glyphs have a full four-byte record; those after them store a bearing alone
    // and share the last advance.
    int n = hhea->number_Of_HMetrics;
    int last_adv = 0;
    for (int g = 0; g < num_glyphs(); ++g) {
      Metric e;
      if (g < n) {
        e = {u16(4 * g), s16(4 * g + 2)};
        last_adv = e.advance;
      } else {
        // The short records start after the n full ones: with n = 3, glyph 4 has its bearing at
        // byte 4 * 3 + 2 * 1 = 14.
        e = {last_adv, s16(4 * n + 2 * (g - n))};
      }
      m[glyph_name(g)] = e;
    }
    return m;
  }

  // The first name record (Windows Unicode first) for `name_id`, as UTF-8.
  std::string name(int name_id) const {
    std::string fallback;
    for (FT_UInt i = 0, n = FT_Get_Sfnt_Name_Count(face_); i < n; ++i) {
      FT_SfntName r;
      FT_Get_Sfnt_Name(face_, i, &r);
      if (r.name_id != name_id) continue;
      // A Microsoft record is decoded as big-endian UTF-16 and returned at once, even if a record
      // from another platform came earlier.
      if (r.platform_id == TT_PLATFORM_MICROSOFT) {
        std::string out;
        for (FT_UInt k = 0; k + 1 < r.string_len; k += 2) {
          uint32_t cp = r.string[k] << 8 | r.string[k + 1];
          // Joins a surrogate pair into one code point: D83D DE00 becomes 0x10000 + 0xF400 + 0x200
          // = 0x1F600. The extra step over k skips the low half.
          if (cp >= 0xD800 && cp < 0xDC00 && k + 3 < r.string_len) {
            uint32_t lo = r.string[k + 2] << 8 | r.string[k + 3];
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            k += 2;
          }
          append_utf8(out, cp);
        }
        return out;
      }
      // Records of other platforms are kept as raw bytes without conversion, and only the first
      // non-empty one counts.
      if (fallback.empty()) fallback.assign(reinterpret_cast<char*>(r.string), r.string_len);
    }
    return fallback;
  }

  // The face owns the returned structure, so it is valid only while this Font lives; it is null
  // when the table is absent.
  TT_OS2* os2() const { return static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2)); }
  TT_HoriHeader* hhea() const {
    return static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
  }

  // The glyph's contours in font units, curves sampled finely.
  std::vector<Polyline> contours(const std::string& glyph) const {
    int g = gid(glyph);
    if (g < 0) throw std::runtime_error("no glyph " + glyph);
    // Without scaling the outline comes in whole font units, whatever pixel size rendered_box has
    // set on the face.
    if (FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
      throw std::runtime_error("cannot load " + glyph);
    // The callbacks are plain function pointers and cannot capture, so this object reaches them
    // through the user pointer. Returning 0 from each lets the decomposition go on.
    Flattener f;
    // Zero-initialising also clears the shift and delta fields, so coordinates arrive unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
      auto* fl = static_cast<Flattener*>(u);
      // Each move opens a new polyline; the other callbacks append to the last one and rely on a
      // move having come first.
      fl->out.push_back({{double(to->x), double(to->y)}});
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
      static_cast<Flattener*>(u)->out.back().push_back({double(to->x), double(to->y)});
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      auto& poly = static_cast<Flattener*>(u)->out.back();
      // The curve starts at the last point already stored, so sampling begins at i = 1. At i =
      // kSteps, t is exactly 1 and the end point is met without rounding error.
      Pt p0 = poly.back();
      for (int i = 1; i <= kSteps; ++i) {
        double t = double(i) / kSteps, s = 1 - t;
        poly.push_back({s * s * p0.x + 2 * s * t * c->x + t * t * to->x,
                        s * s * p0.y + 2 * s * t * c->y + t * t * to->y});
      }
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      auto& poly = static_cast<Flattener*>(u)->out.back();
      Pt p0 = poly.back();
      for (int i = 1; i <= kSteps; ++i) {
        double t = double(i) / kSteps, s = 1 - t;
        poly.push_back(
            {s * s * s * p0.x + 3 * s * s * t * c1->x + 3 * s * t * t * c2->x + t * t * t * to->x,
             s * s * s * p0.y + 3 * s * s * t * c1->y + 3 * s * t * t * c2->y + t * t * t * to->y});
      }
      return 0;
    };
    FT_Outline_Decompose(&face_->glyph->outline, &funcs, &f);
    return f.out;
  }

  // xMin of the glyph's control box (all points, as a glyf header holds it).
  long control_box_xmin(const std::string& glyph) const {
    // An unknown name makes gid return -1, which turns into a huge unsigned index that FreeType
    // rejects, so this throws as well.
    if (FT_Load_Glyph(face_, gid(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
      throw std::runtime_error("cannot load " + glyph);
    FT_BBox box;
    FT_Outline_Get_CBox(&face_->glyph->outline, &box);
    return box.xMin;
  }

  // The exact bounds of the glyph mapped to `code_point`, in font units:
  // xMin, yMin, xMax, yMax.
  std::array<long, 4> exact_box(uint32_t code_point) const {
    FT_UInt g = FT_Get_Char_Index(face_, code_point);
    // Index 0 means the code point is unmapped; without the test the box of .notdef would be
    // returned.
    if (g == 0 || FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
      throw std::runtime_error("cannot load U+" + std::to_string(code_point));
    FT_BBox box;
    // Unlike the control box, this follows the curves themselves, so off-curve points outside the
    // shape do not widen it.
    FT_Outline_Get_BBox(&face_->glyph->outline, &box);
    return {box.xMin, box.yMin, box.xMax, box.yMax};
  }

  // The pixel box of the glyph rendered at `ppem` without hinting, relative
  // to the glyph origin: left, top, width, rows.
  std::array<int, 4> rendered_box(const std::string& glyph, int ppem) const {
    int g = gid(glyph);
    // A width of 0 means the same as the height. The size stays set on the face after the call.
    FT_Set_Pixel_Sizes(face_, 0, ppem);
    if (FT_Load_Glyph(face_, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER))
      throw std::runtime_error("cannot render " + glyph);
    auto* s = face_->glyph;
    return {s->bitmap_left, s->bitmap_top, int(s->bitmap.width), int(s->bitmap.rows)};
  }

 private:
  static constexpr int kSteps = 64;
  struct Flattener {
    std::vector<Polyline> out;
  };
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      // The shift binds tighter than the OR: 0x416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 =
      // 0x96.
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 0x3F));
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// Twice the signed area: positive for counter-clockwise (y up).
inline double signed_area(const Polyline& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Pt& u = p[i];
    // The index wraps so the last point joins the first. A contour that already repeats its start
    // point only adds a zero term.
    const Pt& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a;
}

inline double distance_to_segment(Pt p, Pt a, Pt b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  // t is the projection of p on the line, clamped below to the segment's ends. A zero-length
  // segment, as a repeated closing point makes, would divide by zero and is treated as its start
  // point.
  double t = len2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::fmax(0, std::fmin(1, t));
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// The largest distance from a point of `a` to the closed polyline `b`.
inline double max_distance(const Polyline& a, const Polyline& b) {
  double worst = 0;
  for (Pt p : a) {
    // An empty `b` leaves this infinite, so a lost contour cannot pass as a match. The measure
    // goes one way only and callers need both directions to compare two shapes.
    double best = INFINITY;
    for (size_t i = 0; i < b.size(); ++i)
      best = std::fmin(best, distance_to_segment(p, b[i], b[(i + 1) % b.size()]));
    worst = std::fmax(worst, best);
  }
  return worst;
}

}  // namespace fontread
