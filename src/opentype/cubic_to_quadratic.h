// Approximation of one cubic Bézier segment by TrueType quadratic splines
// within a maximum distance.
//
// The cubic is cut at t = k/n into n pieces for n = 1, 2, 3, ... and each
// piece gets one quadratic control point, (3·(c1 + c2) − (p0 + p3)) / 4,
// the one that keeps the piece's ends and passes through its middle point
// (a single piece first tries the point where the end tangents meet, which
// keeps the cubic's end directions). Consecutive pieces share an implied
// on-curve point halfway between their control points, so the whole cubic
// becomes one spline with n off-curve points. A piece is accepted when its
// quadratic, written as a cubic, differs from the cubic piece by at most the
// maximum error at every t (decided by recursive halving of the difference
// curve with its control-point hull); the difference at equal t bounds the
// distance between the two curves both ways. The first n that passes is
// used. With more than one piece the spline's direction at the cubic's ends
// may differ from the cubic's by a small angle, which shrinks as n grows; the
// curve itself stays within the tolerance.
//
// Output points are whole units. When maxError exceeds the rounding radius
// (√2/2, so for the usual 1.0) the check runs on the rounded points, and the
// rounded output is within maxError of the cubic. For smaller tolerances the
// check runs before rounding, which then adds at most √2/2.
//
// A cubic that lies within maxError of its chord becomes a straight line.
// When no n up to 100 passes (a cubic with a cusp, say), the cubic is halved
// recursively into pieces with explicit on-curve ends instead.
#pragma once

#include <vector>

#include "opentype/outline_sink.h"

namespace opentype {

// One spline of the result: off-curve points (an implied on-curve point
// between each consecutive pair) and an on-curve end; no off-curve points
// is a straight line.
struct QuadraticRun {
  std::vector<Point> offCurves;
  Point end;
  bool operator==(const QuadraticRun&) const = default;
};

// The largest n tried before the fallback.
inline constexpr int kMaxSplinePieces = 100;

// Replaces the cubic p0, c1, c2, p3 by runs from p0 that end at p3.
// maxError must be positive.
std::vector<QuadraticRun> cubic_to_quadratic(Point p0, Point c1, Point c2, Point p3,
                                             double maxError);

// A simple baseline for comparison (benchmarks): n equal pieces, each with
// its own control point from the formula above and explicit on-curve ends.
std::vector<QuadraticRun> cubic_to_quadratic_fixed(Point p0, Point c1, Point c2, Point p3, int n);

}  // namespace opentype
