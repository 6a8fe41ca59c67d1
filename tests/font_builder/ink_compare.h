// Ink masks for comparing a glyph as a browser-grade renderer draws it on
// its sheet (librsvg through cairo) with the glyph FreeType renders from a
// built font: both are cut to their ink box and scaled to one square grid.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <librsvg/rsvg.h>

#include <pugixml.hpp>
#include <sstream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace inkcmp {

// Coverage 0 to 255, row by row.
struct Mask {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

constexpr int kGrid = 96;  // side of the compared square

// Coverage at a point, bilinear between pixel centres, 0 outside.
inline double sample(const Mask& m, double x, double y) {
  x -= 0.5;
  y -= 0.5;
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  auto px = [&](int a, int b) -> double {
    return (a < 0 || b < 0 || a >= m.w || b >= m.h) ? 0.0 : m.at(a, b);
  };
  return (px(ix, iy) * (1 - fx) + px(ix + 1, iy) * fx) * (1 - fy) +
         (px(ix, iy + 1) * (1 - fx) + px(ix + 1, iy + 1) * fx) * fy;
}

// The ink box (pixels of at least half coverage) stretched over a
// kGrid x kGrid square, each cell the mean coverage (0 to 1) of 4 x 4
// samples.
inline std::vector<double> fit_to_ink_box(const Mask& m) {
  int x0 = m.w, y0 = m.h, x1 = -1, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.at(x, y) >= 128) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  std::vector<double> out(kGrid * kGrid, 0.0);
  if (x1 < 0) return out;
  const double bw = x1 + 1 - x0, bh = y1 + 1 - y0;
  constexpr int kSub = 4;
  for (int gy = 0; gy < kGrid; ++gy)
    for (int gx = 0; gx < kGrid; ++gx) {
      double sum = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx)
          sum += sample(m, x0 + (gx + (sx + 0.5) / kSub) * bw / kGrid,
                        y0 + (gy + (sy + 0.5) / kSub) * bh / kGrid);
      out[gy * kGrid + gx] = sum / (kSub * kSub) / 255.0;
    }
  return out;
}

// The ink that differs over the ink of either: 0 for identical masks, 1
// for masks that share nothing.
inline double mismatch(const Mask& a, const Mask& b) {
  const auto fa = fit_to_ink_box(a), fb = fit_to_ink_box(b);
  double diff = 0, any = 0;
  for (size_t i = 0; i < fa.size(); ++i) {
    diff += std::fabs(fa[i] - fb[i]);
    any += std::max(fa[i], fb[i]);
  }
  return any == 0 ? 0.0 : diff / any;
}

// The height of the ink (rows with a pixel of at least half coverage).
inline int ink_height(const Mask& m) {
  int y0 = m.h, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.at(x, y) >= 128) {
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  return y1 < y0 ? 0 : y1 - y0 + 1;
}

inline Mask from_a8(cairo_surface_t* s) {
  cairo_surface_flush(s);
  Mask m;
  m.w = cairo_image_surface_get_width(s);
  m.h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  m.px.resize(static_cast<size_t>(m.w) * m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.px[static_cast<size_t>(y) * m.w + x] = data[y * stride + x];
  return m;
}

// A sheet loaded into librsvg; renders single elements where they stand.
class SheetRenderer {
 public:
  // `svg_text` is the sheet; its outer width and height are not passed on,
  // so that the viewBox alone sets the scale (the sheet reader leaves them
  // unapplied too).
  explicit SheetRenderer(const std::string& path) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str(),
                       pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype))
      throw std::runtime_error("cannot read " + path);
    pugi::xml_node root = doc.document_element();
    root.remove_attribute("width");
    root.remove_attribute("height");
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw);
    const std::string data = text.str();
    GError* err = nullptr;
    handle_ =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &err);
    if (!handle_) {
      std::string msg = err ? err->message : "unknown";
      if (err) g_error_free(err);
      throw std::runtime_error("librsvg: " + msg);
    }
    gboolean has_w, has_h, has_vb;
    RsvgLength w, h;
    rsvg_handle_get_intrinsic_dimensions(handle_, &has_w, &w, &has_h, &h, &has_vb, &viewbox_);
    if (!has_vb) throw std::runtime_error("the sheet needs a viewBox");
  }
  ~SheetRenderer() { g_object_unref(handle_); }
  SheetRenderer(const SheetRenderer&) = delete;

  // The element with this id alone, drawn in its place at `scale` pixels per
  // user unit; the mask covers its ink rectangle.
  Mask element(const std::string& id, double scale) {
    RsvgRectangle viewport{0, 0, viewbox_.width * scale, viewbox_.height * scale};
    RsvgRectangle ink, logical;
    GError* err = nullptr;
    const std::string ref = "#" + id;
    if (!rsvg_handle_get_geometry_for_layer(handle_, ref.c_str(), &viewport, &ink, &logical,
                                            &err)) {
      if (err) g_error_free(err);
      return {};
    }
    const int pad = 4;
    const int w = static_cast<int>(std::ceil(ink.width)) + 2 * pad;
    const int h = static_cast<int>(std::ceil(ink.height)) + 2 * pad;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, pad - std::floor(ink.x), pad - std::floor(ink.y));
    rsvg_handle_render_layer(handle_, cr, ref.c_str(), &viewport, &err);
    if (err) g_error_free(err);
    cairo_destroy(cr);
    Mask m = from_a8(s);
    cairo_surface_destroy(s);
    return m;
  }

 private:
  RsvgHandle* handle_ = nullptr;
  RsvgRectangle viewbox_{};
};

// A font file opened with FreeType; renders glyphs by character (or, for a
// glyph outside the character map, by name), unhinted.
class FontRenderer {
 public:
  explicit FontRenderer(const std::string& path) {
    if (FT_Init_FreeType(&lib_) || FT_New_Face(lib_, path.c_str(), 0, &face_))
      throw std::runtime_error("FreeType cannot open " + path);
  }
  ~FontRenderer() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FontRenderer(const FontRenderer&) = delete;

  Mask glyph(char32_t cp, int ppem) { return render(FT_Get_Char_Index(face_, cp), ppem); }
  Mask glyph_named(const std::string& name, int ppem) {
    std::string copy = name;
    return render(FT_Get_Name_Index(face_, copy.data()), ppem);
  }

 private:
  Mask render(FT_UInt index, int ppem) {
    Mask m;
    FT_Set_Pixel_Sizes(face_, 0, ppem);
    if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) return m;
    const FT_Bitmap& b = face_->glyph->bitmap;
    m.w = static_cast<int>(b.width);
    m.h = static_cast<int>(b.rows);
    m.px.resize(static_cast<size_t>(m.w) * m.h);
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x)
        m.px[static_cast<size_t>(y) * m.w + x] = b.buffer[y * b.pitch + x];
    return m;
  }

  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace inkcmp
