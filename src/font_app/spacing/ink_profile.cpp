#include "font_app/spacing/ink_profile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "font_app/compiler/metrics.h"

namespace font_builder {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kFlatness = 0.25;  // font units

// Cuts every edge of the outline by the scan lines.
class ProfileSink : public opentype::OutlineSink {
 public:
  ProfileSink(const ScanLines& lines, InkProfile& out) : lines_(lines), out_(out) {}

  void moveTo(opentype::Point p) override {
    close();
    start_ = cur_ = {static_cast<double>(p.x), static_cast<double>(p.y)};
    open_ = true;
  }
  void lineTo(opentype::Point p) override { edge_to({double(p.x), double(p.y)}); }
  void curveTo(opentype::Point c1, opentype::Point c2, opentype::Point e) override {
    const P p0 = cur_, p1{double(c1.x), double(c1.y)}, p2{double(c2.x), double(c2.y)},
            p3{double(e.x), double(e.y)};
    const double dd = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                               std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / kFlatness))), 1, 64);
    for (int k = 1; k <= n; ++k) {
      const double t = static_cast<double>(k) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      edge_to(
          {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
  }
  void closePath() override { close(); }
  void endPath() override { close(); }
  void close() {
    if (open_) edge_to(start_);
    open_ = false;
  }

 private:
  struct P {
    double x, y;
  };
  void edge_to(P b) {
    const P a = cur_;
    cur_ = b;
    if (a.y == b.y) return;
    auto [first, last] = lines_.between(std::min(a.y, b.y), std::max(a.y, b.y));
    const double slope = (b.x - a.x) / (b.y - a.y);
    for (int i = first; i < last; ++i) {
      const double x = a.x + (lines_.y(i) - a.y) * slope;
      out_.left[i] = std::min(out_.left[i], x);
      out_.right[i] = std::max(out_.right[i], x);
    }
  }

  const ScanLines& lines_;
  InkProfile& out_;
  P start_{0, 0}, cur_{0, 0};
  bool open_ = false;
};

}  // namespace

std::pair<int, int> ScanLines::between(double lo, double hi) const {
  // y(i) >= lo  <=>  i >= (lo - bottom) / step - 0.5
  const int first = static_cast<int>(std::ceil((lo - bottom) / step - 0.5));
  const int last = static_cast<int>(std::ceil((hi - bottom) / step - 0.5));
  return {std::clamp(first, 0, count), std::clamp(last, 0, count)};
}

InkProfile ink_profile(const svg_parser::GlyphInfo& glyph, const ScanLines& lines, double scale,
                       double y_shift_svg, double scale_mul) {
  InkProfile p;
  p.left.assign(lines.count, kInf);
  p.right.assign(lines.count, -kInf);
  p.width = (glyph.bbox[2] - glyph.bbox[0]) * scale * scale_mul;
  ProfileSink sink(lines, p);
  try {
    draw_glyph(glyph, sink, scale, 0.0, 0.0, y_shift_svg, scale_mul);
  } catch (const std::exception&) {
    // Measure what was drawn.
  }
  sink.close();
  p.first = lines.count;
  p.last = 0;
  for (int i = 0; i < lines.count; ++i)
    if (p.has_ink(i)) p.first = std::min(p.first, i), p.last = i + 1;
  return p;
}

}  // namespace font_builder
