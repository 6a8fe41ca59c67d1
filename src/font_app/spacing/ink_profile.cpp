/*
 * Measures where a glyph's outline has ink on horizontal lines. draw_glyph draws into a sink that
 * flattens curves and passes each non-horizontal edge to edge(). One sink keeps the outermost
 * crossings per scan line for ink_profile; the other collects crossings with their direction,
 * which ink_spans sorts and turns into spans. Both functions close the sink after drawing, so a
 * contour cut short by an exception is still closed.
 */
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

struct P {
  double x, y;
};

// Flattens the outline into straight edges, each closed contour back to its
// start, and hands every edge to edge().
class FlatteningSink : public opentype::OutlineSink {
 public:
  // Closes the previous contour before start_ is overwritten, or its closing edge would be lost.
  void moveTo(opentype::Point p) override {
    close();
    start_ = cur_ = {static_cast<double>(p.x), static_cast<double>(p.y)};
    open_ = true;
  }
  void lineTo(opentype::Point p) override { edge_to({double(p.x), double(p.y)}); }
  void curveTo(opentype::Point c1, opentype::Point c2, opentype::Point e) override {
    // p0 is a copy because edge_to moves cur_ at every step of the loop below.
    const P p0 = cur_, p1{double(c1.x), double(c1.y)}, p2{double(c2.x), double(c2.y)},
            p3{double(e.x), double(e.y)};
    const double dd = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                               std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // The distance between a cubic and n equal-parameter chords is at most 0.75 * dd / n^2, solved
    // here for n. With dd = 12, 0.75 * 12 / 0.25 = 36, so 6 chords. A straight, evenly spaced
    // curve has dd = 0 and still needs one chord; 64 bounds the work.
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
  // Does nothing once the contour is closed, so repeated calls add no edge.
  void close() {
    if (open_) edge_to(start_);
    open_ = false;
  }

 protected:
  virtual void edge(P a, P b) = 0;

 private:
  void edge_to(P b) {
    const P a = cur_;
    cur_ = b;
    // Horizontal edges are dropped: the edge() methods divide by b.y - a.y, and the neighbouring
    // edges supply the crossings.
    if (a.y != b.y) edge(a, b);
  }
  P start_{0, 0}, cur_{0, 0};
  bool open_ = false;
};

// Cuts every edge of the outline by the scan lines.
class ProfileSink : public FlatteningSink {
 public:
  // Keeps references, so both must outlive the sink, and out.left and out.right must already hold
  // lines.count values.
  ProfileSink(const ScanLines& lines, InkProfile& out) : lines_(lines), out_(out) {}

 private:
  void edge(P a, P b) override {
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
};

// Every crossing of the outline with a few given lines, with the edge's
// direction (+1 upwards, -1 downwards), at most kMaxLineCrossings a line.
class CrossingSink : public FlatteningSink {
 public:
  struct Crossing {
    double x;
    int dir;
  };
  explicit CrossingSink(const std::vector<double>& ys) : ys_(ys), cross_(ys.size()) {}
  std::vector<std::vector<Crossing>>& crossings() { return cross_; }
  // The list may grow to 65 entries, one above the limit; that extra entry marks the line as
  // overflowed and stops further collecting.
  bool overflowed(size_t k) const { return cross_[k].size() > kMaxLineCrossings; }

 private:
  void edge(P a, P b) override {
    const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
    for (size_t k = 0; k < ys_.size(); ++k) {
      const double y = ys_[k];
      // Half-open, so a vertex on the line counts once.
      if (y < lo || y >= hi || overflowed(k)) continue;
      cross_[k].push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
    }
  }

  const std::vector<double>& ys_;
  std::vector<std::vector<Crossing>> cross_;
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
  // Without ink these values stay, so first >= last and empty() is true. Lines inside [first,
  // last) can still lack ink, as between a dot and its stem, so has_ink is needed for each.
  p.first = lines.count;
  p.last = 0;
  for (int i = 0; i < lines.count; ++i)
    if (p.has_ink(i)) p.first = std::min(p.first, i), p.last = i + 1;
  return p;
}

std::vector<std::vector<InkSpan>> ink_spans(const svg_parser::GlyphInfo& glyph,
                                            const std::vector<double>& ys, double scale,
                                            double y_shift_svg, double scale_mul) {
  CrossingSink sink(ys);
  try {
    draw_glyph(glyph, sink, scale, 0.0, 0.0, y_shift_svg, scale_mul);
  } catch (const std::exception&) {
    // Measure what was drawn.
  }
  sink.close();
  std::vector<std::vector<InkSpan>> out(ys.size());
  for (size_t k = 0; k < ys.size(); ++k) {
    auto& c = sink.crossings()[k];
    // An overflowed line gives the same empty list as a line without ink.
    if (sink.overflowed(k)) continue;
    std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    // Ink lies where the running sum is not zero. Crossings at 0 (+1), 30 (-1), 70 (+1) and 100
    // (-1) give the spans [0, 30] and [70, 100].
    int winding = 0;
    for (const auto& x : c) {
      const bool was_ink = winding != 0;
      winding += x.dir;
      if (!was_ink && winding != 0) {
        // A span that starts where the one before ends joins it.
        if (out[k].empty() || x.x - out[k].back().right >= 0.01) out[k].push_back({x.x, x.x});
      } else if (was_ink && winding == 0) {
        // back() exists here: leaving winding zero either opened a span or found one to join,
        // which this line then extends.
        out[k].back().right = x.x;
      }
    }
  }
  return out;
}

}  // namespace font_builder
