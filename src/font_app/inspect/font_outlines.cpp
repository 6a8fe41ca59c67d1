#include "font_app/inspect/font_outlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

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

FontFacts read_font_facts_with_outlines(const std::vector<uint8_t>& font) {
  FontFacts facts = read_font_facts(font);
  Library library;
  Face face;
  if (FT_New_Memory_Face(library.lib, font.data(), static_cast<FT_Long>(font.size()), 0,
                         &face.face))
    throw std::runtime_error("FreeType cannot open the font");
  FT_Face f = face.face;
  const size_t count = std::min(facts.glyphs.size(), static_cast<size_t>(f->num_glyphs));
  for (size_t i = 0; i < count; ++i) {
    FactGlyph& g = facts.glyphs[i];
    if (FT_Load_Glyph(
            f, static_cast<FT_UInt>(i),
            FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM))
      throw std::runtime_error(fmt::format("FreeType cannot load glyph {}", i));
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
