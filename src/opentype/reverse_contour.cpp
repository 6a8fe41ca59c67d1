#include "opentype/reverse_contour.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace opentype {

namespace {

enum class Kind { Line, Cubic, Quadratic };

// One segment with its control points in drawing order.
struct Segment {
  Kind kind;
  std::vector<Point> controls;
  Point end;
};

struct Contour {
  Point start;
  std::vector<Segment> segments;
};

// Draws segment `s`, which runs from `from` to s.end, backwards: from s.end
// to `from`.
void draw_backwards(QuadraticSink& out, const Segment& s, Point from) {
  std::vector<Point> controls(s.controls.rbegin(), s.controls.rend());
  switch (s.kind) {
    case Kind::Line:
      out.lineTo(from);
      break;
    case Kind::Cubic:
      out.curveTo(controls[0], controls[1], from);
      break;
    case Kind::Quadratic:
      out.qCurveTo(std::span<const Point>(controls), from);
      break;
  }
}

}  // namespace

struct ContourReverser::State {
  QuadraticSink* out;
  std::optional<Contour> current;

  Contour& contour(const char* verb) {
    if (!current) throw std::runtime_error(std::string(verb) + " without a moveTo before it");
    return *current;
  }

  void flush(bool closed) {
    if (!current) return;
    Contour c = std::move(*current);
    current.reset();
    const auto& segs = c.segments;
    const size_t n = segs.size();
    // ends[k] is where segment k starts.
    std::vector<Point> starts(n);
    for (size_t k = 0; k < n; ++k) starts[k] = k == 0 ? c.start : segs[k - 1].end;
    if (!closed) {
      out->moveTo(n ? segs.back().end : c.start);
      for (size_t k = n; k-- > 0;) draw_backwards(*out, segs[k], starts[k]);
      out->endPath();
      return;
    }
    out->moveTo(c.start);
    if (n && segs.back().end != c.start) out->lineTo(segs.back().end);
    for (size_t k = n; k-- > 0;) {
      // The first segment drawn backwards ends at the start; as a line it is
      // the closing line closePath draws anyway.
      if (k == 0 && segs[0].kind == Kind::Line) break;
      draw_backwards(*out, segs[k], starts[k]);
    }
    out->closePath();
  }
};

ContourReverser::ContourReverser(QuadraticSink& out) : state_(std::make_shared<State>()) {
  state_->out = &out;
}

void ContourReverser::moveTo(Point p) {
  state_->flush(false);
  state_->current = Contour{p, {}};
}

void ContourReverser::lineTo(Point p) {
  state_->contour("lineTo").segments.push_back({Kind::Line, {}, p});
}

void ContourReverser::curveTo(Point c1, Point c2, Point end) {
  state_->contour("curveTo").segments.push_back({Kind::Cubic, {c1, c2}, end});
}

void ContourReverser::qCurveTo(std::span<const Point> offCurves, Point end) {
  state_->contour("qCurveTo")
      .segments.push_back({Kind::Quadratic, {offCurves.begin(), offCurves.end()}, end});
}

void ContourReverser::closePath() {
  state_->flush(true);
}

void ContourReverser::endPath() {
  state_->flush(false);
}

}  // namespace opentype
