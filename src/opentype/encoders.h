// The outline sinks: a Type 2 charstring encoder, a TrueType glyph encoder,
// and a cubic-to-quadratic converter that forwards to another sink.
#pragma once

#include <memory>
#include <vector>

#include "opentype/font_builder.h"
#include "opentype/outline_sink.h"
#include "opentype/quadratic_sink.h"
#include "opentype/truetype_glyph.h"

namespace opentype {

// Encodes one glyph as a Type 2 charstring whose first operand is the width
// relative to nominalWidthX (always written). A compact program: h/v line and
// curve shortcuts where they apply, runs merged up to the 48-operand stack
// limit; no hints. Contours close implicitly in Type 2, so closePath and
// endPath both end the contour; a contour that is still open when
// charstring() is called ends the same way. A moveTo with nothing drawn after
// it, zero-length lines and a last line back to the contour's start are left
// out. Values that a charstring cannot hold (a width, a coordinate or a
// step between points outside -32768..32767), and a segment that would take
// the program past 65535 bytes, throw std::runtime_error and leave the
// encoder as it was, so charstring() still gives a valid program of what
// came before.
class CharstringEncoder : public OutlineSink {
 public:
  // Throws std::runtime_error when advanceWidth - nominalWidthX is out of range.
  explicit CharstringEncoder(int advanceWidth, int nominalWidthX = 0);
  void moveTo(Point p) override;
  void lineTo(Point p) override;
  void curveTo(Point c1, Point c2, Point end) override;
  void closePath() override;
  void endPath() override;
  // The program so far, ended with endchar.
  Charstring charstring() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Collects one simple TrueType glyph; curveTo is not accepted (put a
// CurveConverter in front). Quadratic segments come in through qCurveTo.
// TrueType contours are always closed, so endPath closes the contour just as
// closePath does. A closed contour whose last point repeats its first keeps
// only the first; zero-length lines are dropped, and so is a contour whose
// points all coincide (a lone moveTo among them). Coordinates outside the
// 16-bit range, steps between consecutive points that the glyf table cannot
// store, and more than 65535 points or 32767 contours throw
// std::runtime_error. A contour that is still open when glyph() is called is
// not part of the glyph.
class TrueTypeGlyphEncoder : public QuadraticSink {
 public:
  TrueTypeGlyphEncoder();
  void moveTo(Point p) override;
  void lineTo(Point p) override;
  // Cubic input is an error for this encoder.
  void curveTo(Point c1, Point c2, Point end) override;
  void closePath() override;
  void endPath() override;
  using QuadraticSink::qCurveTo;
  void qCurveTo(std::span<const Point> offCurves, Point end) override;
  TrueTypeGlyph glyph() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Replaces each cubic by quadratic splines within `maxError` font units of
// it (see cubic_to_quadratic.h) and forwards everything else unchanged to
// `out`; with `reverseDirection` the output first passes a ContourReverser,
// so each contour comes out reversed with its starting point kept. A
// maxError that is not a positive finite number throws std::invalid_argument.
class CurveConverter : public OutlineSink {
 public:
  CurveConverter(QuadraticSink& out, double maxError, bool reverseDirection);
  void moveTo(Point p) override;
  void lineTo(Point p) override;
  void curveTo(Point c1, Point c2, Point end) override;
  void closePath() override;
  void endPath() override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace opentype
