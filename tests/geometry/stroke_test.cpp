// Stroke outlines against librsvg: the same path stroked by the reference
// rasteriser and filled from our outline must cover the same pixels.
#include "geometry/stroke.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/fill.h"

namespace geometry {
namespace {

constexpr int kSize = 200;   // pixels; the paths live in 0..100, drawn at 2x
constexpr int kAllowed = 2;  // pixels that may differ by more than half

std::vector<uint8_t> pixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  std::vector<uint8_t> out(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) out[y * kSize + x] = d[y * stride + x];
  return out;
}

std::vector<uint8_t> render_svg(const std::string& svg) {
  GError* err = nullptr;
  RsvgHandle* h =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
  if (!h) throw std::runtime_error(err ? err->message : "librsvg");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  RsvgRectangle viewport{0, 0, kSize, kSize};
  rsvg_handle_render_document(h, cr, &viewport, &err);
  cairo_destroy(cr);
  g_object_unref(h);
  auto out = pixels(s);
  cairo_surface_destroy(s);
  return out;
}

std::vector<uint8_t> render_outline(const std::vector<Segment>& segs) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, 2, 2);
  for (const Segment& seg : segs) {
    if (seg.cmd == 'M') cairo_move_to(cr, seg.points[0].x, seg.points[0].y);
    if (seg.cmd == 'L') cairo_line_to(cr, seg.points[0].x, seg.points[0].y);
    if (seg.cmd == 'C')
      cairo_curve_to(cr, seg.points[0].x, seg.points[0].y, seg.points[1].x, seg.points[1].y,
                     seg.points[2].x, seg.points[2].y);
    if (seg.cmd == 'Z') cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_destroy(cr);
  auto out = pixels(s);
  cairo_surface_destroy(s);
  return out;
}

// Pixels whose coverage differs by more than half: anti-aliasing of two
// rasterisers along the same edge differs far less.
int mismatch(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += std::abs(a[i] - b[i]) > 128;
  return n;
}

TEST(Stroke, CapsAndJoinsAsTheRasteriserDrawsThem) {
  struct Shape {
    const char* d;
    std::vector<Segment> segs;
  };
  const std::vector<Shape> shapes = {
      // A sharp zigzag (its first join beyond the miter limit of 4), a right
      // angle, a closed triangle, a curve, and a line that crosses itself.
      {"M10 80 L30 20 L37 80 L70 60 L90 60",
       {{'M', {{10, 80}}},
        {'L', {{30, 20}}},
        {'L', {{37, 80}}},
        {'L', {{70, 60}}},
        {'L', {{90, 60}}}}},
      {"M20 20 L20 80 L80 80", {{'M', {{20, 20}}}, {'L', {{20, 80}}}, {'L', {{80, 80}}}}},
      {"M20 80 L50 20 L80 80 Z",
       {{'M', {{20, 80}}}, {'L', {{50, 20}}}, {'L', {{80, 80}}}, {'Z', {}}}},
      {"M15 70 C15 10 85 10 85 70", {{'M', {{15, 70}}}, {'C', {{15, 10}, {85, 10}, {85, 70}}}}},
      {"M20 20 L80 80 L80 20 L20 80",
       {{'M', {{20, 20}}}, {'L', {{80, 80}}}, {'L', {{80, 20}}}, {'L', {{20, 80}}}}},
  };
  const struct {
    const char* name;
    LineCap cap;
  } caps[] = {{"butt", LineCap::Butt}, {"round", LineCap::Round}, {"square", LineCap::Square}};
  const struct {
    const char* name;
    LineJoin join;
  } joins[] = {{"miter", LineJoin::Miter}, {"round", LineJoin::Round}, {"bevel", LineJoin::Bevel}};
  int worst = 0;
  for (const Shape& shape : shapes)
    for (const auto& cap : caps)
      for (const auto& join : joins) {
        SCOPED_TRACE(std::string(shape.d) + " cap " + cap.name + " join " + join.name);
        const std::string svg =
            std::string("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'><path d='") +
            shape.d + "' fill='none' stroke='#000' stroke-width='9' stroke-linecap='" + cap.name +
            "' stroke-linejoin='" + join.name + "'/></svg>";
        StrokeStyle style{9, cap.cap, join.join, 4};
        Ink ink;
        ink.stroke = stroke_outline(shape.segs, style, 0.01);
        const std::vector<Segment> outline = combine_ink({ink}, 0.01);
        const int m = mismatch(render_svg(svg), render_outline(outline));
        worst = std::max(worst, m);
        EXPECT_LE(m, kAllowed);
      }
  std::printf("worst: %d pixels\n", worst);
}

// The comparison tells caps and joins apart: on the right angle, the
// rasteriser's drawings for different caps or joins differ in far more
// pixels than allowed above.
TEST(Stroke, CapsAndJoinsDifferBeyondTheTolerance) {
  auto svg = [](const char* cap, const char* join) {
    return render_svg(std::string("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
                                  "<path d='M20 20 L20 80 L80 80' fill='none' stroke='#000' "
                                  "stroke-width='9' stroke-linecap='") +
                      cap + "' stroke-linejoin='" + join + "'/></svg>");
  };
  EXPECT_GT(mismatch(svg("butt", "miter"), svg("butt", "bevel")), 4 * kAllowed);
  EXPECT_GT(mismatch(svg("butt", "miter"), svg("butt", "round")), 4 * kAllowed);
  EXPECT_GT(mismatch(svg("butt", "miter"), svg("square", "miter")), 4 * kAllowed);
  EXPECT_GT(mismatch(svg("round", "miter"), svg("square", "miter")), 4 * kAllowed);
}

}  // namespace
}  // namespace geometry
