#include "geometry/fill.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/fit.h"

namespace geometry {
namespace {

// Flattening: chords within a quarter of the tolerance and not much longer
// than the longest a curve gets, so that anything longer is a line.
double flat_tolerance(double tolerance) {
  return tolerance / 4;
}
double max_chord(double tolerance) {
  return tolerance * 50;
}

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool holds(Point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

Box box_of(const Polygon& poly) {
  Box b{poly[0].x, poly[0].y, poly[0].x, poly[0].y};
  for (const Point& p : poly) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

struct Piece {
  Contour contour;
  Polygon poly;
  Box box;
  int dir = 0;  // +1 positive, -1 negative
  // Made by the union: it neither crosses nor touches a contour outside
  // the union, and the union's contours wind once around their ink.
  bool united = false;
};

// The pieces whose boxes hold a point, found without looking at every box.
// The boxes are filed in the cells of a grid whose columns and rows each
// hold about as many of the pieces' first points (the points asked about):
// a point meets only the boxes that reach its cell. A box that reaches more
// cells than a whole row or column holds is kept aside and looked at for
// every point; such a box holds a large share of the points anyway. So the
// grid files at most about n^1.5 entries for n pieces.
// A handful of pieces is simply looked at in full.
class BoxGrid {
 public:
  explicit BoxGrid(const std::vector<Piece>& pieces) : pieces_(pieces) {
    const size_t n = pieces.size();
    if (n < kGridFrom) return;
    const size_t per_axis = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    x_cuts_ = cuts(per_axis, [](Point p) { return p.x; });
    y_cuts_ = cuts(per_axis, [](Point p) { return p.y; });
    const size_t columns = x_cuts_.size() + 1, rows = y_cuts_.size() + 1;
    // Filed in two passes (count, then place) into one array.
    start_.assign(columns * rows + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<size_t> next;
      if (pass == 1) {
        for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        filed_.resize(start_.back());
        next.assign(start_.begin(), start_.end() - 1);
      }
      for (size_t j = 0; j < n; ++j) {
        const Box& b = pieces[j].box;
        const size_t c0 = column(b.x0), c1 = column(b.x1), r0 = row(b.y0), r1 = row(b.y1);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > std::max(columns, rows)) {
          if (pass == 0) wide_.push_back(static_cast<uint32_t>(j));
          continue;
        }
        for (size_t r = r0; r <= r1; ++r)
          for (size_t c = c0; c <= c1; ++c) {
            const size_t cell = r * columns + c;
            if (pass == 0)
              ++start_[cell + 1];
            else
              filed_[next[cell]++] = static_cast<uint32_t>(j);
          }
      }
    }
  }

  // Calls `visit(j)` for each piece j whose box holds `at`, in no set order.
  template <typename Visit>
  void for_each_holding(Point at, Visit visit) const {
    auto offer = [&](size_t j) {
      if (pieces_[j].box.holds(at)) visit(j);
    };
    if (start_.empty()) {
      for (size_t j = 0; j < pieces_.size(); ++j) offer(j);
      return;
    }
    const size_t cell = row(at.y) * (x_cuts_.size() + 1) + column(at.x);
    for (size_t k = start_[cell]; k < start_[cell + 1]; ++k) offer(filed_[k]);
    for (uint32_t j : wide_) offer(j);
  }

 private:
  static constexpr size_t kGridFrom = 32;

  // Where the columns (or rows) part: every `n / count`-th of the first
  // points' coordinates, in order, each once.
  template <typename Coordinate>
  std::vector<double> cuts(size_t count, Coordinate coordinate) const {
    std::vector<double> values;
    for (const Piece& p : pieces_)
      if (const double v = coordinate(p.poly[0]); std::isfinite(v)) values.push_back(v);
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (size_t k = 1; k < count; ++k) {
      const size_t at = k * values.size() / count;
      if (at < values.size() && (out.empty() || values[at] > out.back())) out.push_back(values[at]);
    }
    return out;
  }
  // Cells are numbered from the left (the bottom); a coordinate on a cut
  // belongs to the cell after it, so a box and the points it holds agree.
  size_t column(double x) const {
    return static_cast<size_t>(std::upper_bound(x_cuts_.begin(), x_cuts_.end(), x) -
                               x_cuts_.begin());
  }
  size_t row(double y) const {
    return static_cast<size_t>(std::upper_bound(y_cuts_.begin(), y_cuts_.end(), y) -
                               y_cuts_.begin());
  }

  const std::vector<Piece>& pieces_;
  std::vector<double> x_cuts_, y_cuts_;
  std::vector<size_t> start_;  // cell c files filed_[start_[c]] .. filed_[start_[c + 1] - 1]
  std::vector<uint32_t> filed_;
  std::vector<uint32_t> wide_;
};

void reverse_piece(Piece& p) {
  p.contour = reversed(p.contour);
  std::reverse(p.poly.begin(), p.poly.end());
  p.dir = -p.dir;
}

std::vector<Piece> pieces_of(const std::vector<Segment>& segments, double tolerance) {
  std::vector<Piece> out;
  for (Contour& c : split_contours(segments)) {
    Piece p;
    p.poly = flatten(c, flat_tolerance(tolerance), max_chord(tolerance));
    if (p.poly.size() < 3) continue;
    const double area = signed_area(p.poly);
    if (area == 0 || !std::isfinite(area)) continue;
    p.dir = area > 0 ? 1 : -1;
    p.box = box_of(p.poly);
    p.contour = std::move(c);
    out.push_back(std::move(p));
  }
  return out;
}

// Even-odd contours that do not cross: the nesting depth decides, odd
// depths enclose ink and run positive, even depths are holes.
void orient_even_odd(std::vector<Piece>& pieces) {
  std::vector<int> depth(pieces.size(), 1);
  const BoxGrid grid(pieces);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Point at = pieces[i].poly[0];
    grid.for_each_holding(at, [&](size_t j) {
      if (i != j && winding_number(pieces[j].poly, at) != 0) ++depth[i];
    });
  }
  for (size_t i = 0; i < pieces.size(); ++i)
    if ((depth[i] % 2 == 1) != (pieces[i].dir > 0)) reverse_piece(pieces[i]);
}

// Non-zero contours that do not cross: a contour stays when ink lies on one
// side of it only, and then runs positive around the ink. Contours made by
// the union count the others of the union as winding once around a hole's
// point and not at all around an outer contour's point, which is what they
// do; the test is not made on them, as their points may touch.
std::vector<Piece> keep_boundaries(std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  const BoxGrid grid(pieces);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& pi = pieces[i];
    const Point at = pi.poly[0];
    int outside = pi.united && pi.dir < 0 ? 1 : 0;
    grid.for_each_holding(at, [&](size_t j) {
      if (i != j && !(pi.united && pieces[j].united)) outside += winding_number(pieces[j].poly, at);
    });
    const int inside = outside + pi.dir;
    if ((inside != 0) == (outside != 0)) continue;
    Piece p = pi;
    if ((inside != 0) != (p.dir > 0)) reverse_piece(p);
    out.push_back(std::move(p));
  }
  return out;
}

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

struct Grid {
  double scale;
  IntPoint to_int(Point p) const {
    return IntPoint(static_cast<cInt>(std::llround(p.x * scale)),
                    static_cast<cInt>(std::llround(p.y * scale)));
  }
  Point to_point(const IntPoint& p) const {
    return {static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale};
  }
};

void add_paths(const Grid& g, const std::vector<const Polygon*>& polys, Paths& out) {
  for (const Polygon* poly : polys) {
    Path path;
    path.reserve(poly->size());
    for (const Point& p : *poly) path.push_back(g.to_int(p));
    out.push_back(std::move(path));
  }
}

// Twice the area over the perimeter: the width of a strip of that area and
// length; a sliver's is below the fitting tolerance.
double mean_width(const Path& path) {
  double twice_area = 0, perimeter = 0;
  const size_t n = path.size();
  for (size_t i = 0; i < n; ++i) {
    const IntPoint& a = path[i];
    const IntPoint& b = path[(i + 1) % n];
    twice_area += static_cast<double>(a.X) * static_cast<double>(b.Y) -
                  static_cast<double>(b.X) * static_cast<double>(a.Y);
    perimeter += std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
  }
  return perimeter > 0 ? std::fabs(twice_area) / perimeter : 0;
}

// The union of `in` under `rule`, in one pass.
Paths resolve(const Paths& in, ClipperLib::PolyFillType rule) {
  ClipperLib::Clipper c;
  c.AddPaths(in, ClipperLib::ptSubject, true);
  Paths out;
  c.Execute(ClipperLib::ctUnion, out, rule, rule);
  return out;
}

// Up to this many vertices the union is one pass of the polygon library.
// Its sweep meets every crossing of two input edges, and shapes piled on
// one another cross each other's edges quadratically often; beyond it the
// union is built from strips instead.
constexpr size_t kOnePassVertices = 1024;

// The non-zero union of many contours: sorted by where they begin from left
// to right, united in batches of neighbours, then neighbouring results
// united two by two. Each step sees only the outlines of the batches it
// joins, not the edges they buried, so the crossings met stay close to the
// size of the result.
Paths unite_in_strips(Paths paths) {
  constexpr size_t kBatchVertices = 256;
  std::vector<std::pair<cInt, size_t>> order;
  order.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    cInt x = paths[i].empty() ? 0 : paths[i][0].X;
    for (const IntPoint& p : paths[i]) x = std::min(x, p.X);
    order.emplace_back(x, i);
  }
  std::sort(order.begin(), order.end());
  std::vector<Paths> level;
  Paths batch;
  size_t in_batch = 0;
  for (const auto& [x, i] : order) {
    in_batch += paths[i].size();
    batch.push_back(std::move(paths[i]));
    if (in_batch >= kBatchVertices) {
      level.push_back(resolve(batch, ClipperLib::pftNonZero));
      batch.clear();
      in_batch = 0;
    }
  }
  if (!batch.empty()) level.push_back(resolve(batch, ClipperLib::pftNonZero));
  while (level.size() > 1) {
    std::vector<Paths> next;
    for (size_t i = 0; i < level.size(); i += 2) {
      if (i + 1 == level.size()) {
        next.push_back(std::move(level[i]));
        continue;
      }
      Paths both = std::move(level[i]);
      both.insert(both.end(), level[i + 1].begin(), level[i + 1].end());
      next.push_back(resolve(both, ClipperLib::pftNonZero));
    }
    level = std::move(next);
  }
  return level.empty() ? Paths{} : std::move(level[0]);
}

// What the inks handed to the union cover, as contours that neither
// overlap nor degenerate, fitted again with lines and cubics. Up to
// kOnePassVertices all of it in one pass of the polygon library: the
// non-zero fills and the strokes are its subject, one even-odd fill its
// clip; a further even-odd fill is resolved on its own first. Beyond it the
// even-odd fills are resolved each on its own and everything is united in
// strips (unite_in_strips).
std::vector<Piece> unite_polygons(const std::vector<const Polygon*>& nonzero,
                                  const std::vector<std::vector<const Polygon*>>& even_odd,
                                  double tolerance) {
  // Integer grid: 256 steps per tolerance, kept well inside Clipper's fast
  // range for the coordinates at hand.
  double extent = 1;
  auto widen = [&](const std::vector<const Polygon*>& polys) {
    for (const Polygon* poly : polys)
      for (const Point& p : *poly) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
  };
  widen(nonzero);
  for (const auto& polys : even_odd) widen(polys);
  const Grid g{std::min(256 / tolerance, 1e15 / extent)};

  Paths subject, clip;
  add_paths(g, nonzero, subject);
  size_t vertices = 0;
  for (const Path& path : subject) vertices += path.size();
  Paths result;
  if (vertices <= kOnePassVertices) {
    for (size_t i = 0; i < even_odd.size(); ++i) {
      if (i == 0) {
        add_paths(g, even_odd[i], clip);
        continue;
      }
      Paths own;
      add_paths(g, even_odd[i], own);
      Paths resolved = resolve(own, ClipperLib::pftEvenOdd);
      subject.insert(subject.end(), resolved.begin(), resolved.end());
    }
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clip.empty()) c.AddPaths(clip, ClipperLib::ptClip, true);
    c.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
  } else {
    for (const auto& polys : even_odd) {
      Paths own;
      add_paths(g, polys, own);
      Paths resolved = resolve(own, ClipperLib::pftEvenOdd);
      subject.insert(subject.end(), resolved.begin(), resolved.end());
    }
    result = unite_in_strips(std::move(subject));
  }
  ClipperLib::CleanPolygons(result, 1.5);

  // No contour thinner than the tolerance: left out, a sliver of ink is
  // too thin to see and a sliver of a hole is filled.
  const double min_width = tolerance * g.scale;
  std::vector<Piece> out;
  for (const Path& path : result) {
    if (path.size() < 3 || mean_width(path) < min_width) continue;
    Polygon poly;
    poly.reserve(path.size());
    for (const IntPoint& p : path) poly.push_back(g.to_point(p));
    const double area = signed_area(poly);
    if (area == 0 || !std::isfinite(area)) continue;
    Piece piece;
    piece.contour = fit_polygon(poly, tolerance, max_chord(tolerance) * 1.5);
    if (piece.contour.segs.size() < 2) continue;
    piece.dir = area > 0 ? 1 : -1;
    piece.box = box_of(poly);
    piece.poly = std::move(poly);
    piece.united = true;
    out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace

std::vector<Segment> combine_ink(const std::vector<Ink>& inks, double tolerance) {
  std::vector<std::vector<Piece>> per_ink;
  std::vector<Polygon> all_polys;
  for (const Ink& ink : inks) {
    per_ink.push_back(ink.fill.empty() ? std::vector<Piece>{} : pieces_of(ink.fill, tolerance));
    for (const Piece& p : per_ink.back()) all_polys.push_back(p.poly);
  }

  // The contours that cross or touch another or themselves go through the
  // union, with every stroke and, for an even-odd fill, every contour of
  // that fill; the others keep their curves as drawn.
  const std::vector<bool> crossing = crossing_polygons(all_polys);
  std::vector<const Polygon*> nonzero;
  std::vector<std::vector<const Polygon*>> even_odd;
  std::vector<Piece> kept;
  size_t k = 0;
  for (size_t i = 0; i < inks.size(); ++i) {
    std::vector<Piece>& pieces = per_ink[i];
    const size_t first = k;
    k += pieces.size();
    bool any = false;
    for (size_t j = first; j < k; ++j) any = any || crossing[j];
    if (inks[i].rule == FillRule::EvenOdd) {
      if (any) {
        std::vector<const Polygon*> polys;
        for (const Piece& p : pieces) polys.push_back(&p.poly);
        even_odd.push_back(std::move(polys));
        continue;
      }
      orient_even_odd(pieces);
    }
    // One fill's own boundaries first, so that each fill winds at most once
    // around any point and a contour drawn the other way round inside
    // another fill's ink does not cut a hole in it.
    std::vector<Piece> own;
    for (size_t j = first; j < k; ++j) {
      if (crossing[j])
        nonzero.push_back(&pieces[j - first].poly);
      else
        own.push_back(std::move(pieces[j - first]));
    }
    if (any) {
      // Contours of this fill that the union takes along decide about the
      // others together with it, below.
      for (Piece& p : own) kept.push_back(std::move(p));
      continue;
    }
    for (Piece& p : keep_boundaries(own)) kept.push_back(std::move(p));
  }
  for (const Ink& ink : inks)
    for (const Polygon& poly : ink.stroke) nonzero.push_back(&poly);

  if (!nonzero.empty() || !even_odd.empty())
    for (Piece& p : unite_polygons(nonzero, even_odd, tolerance)) kept.push_back(std::move(p));

  std::vector<Segment> out;
  for (const Piece& p : keep_boundaries(kept)) append_closed(out, p.contour);
  return out;
}

}  // namespace geometry
