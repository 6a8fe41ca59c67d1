// The outline sinks: a Type 2 charstring encoder, a TrueType glyph encoder,
// and a cubic-to-quadratic converter that forwards to another sink.
#pragma once

#include <memory>
#include <vector>

#include "opentype/font_builder.h"
#include "opentype/outline_sink.h"
#include "opentype/truetype_glyph.h"

namespace opentype {

// Encodes one glyph as a Type 2 charstring whose first operand is the width
// relative to nominalWidthX. A compact program: h/v line and curve shortcuts
// where they apply; no hints. Values that a charstring operand cannot hold
// throw std::runtime_error.
class CharstringEncoder : public OutlineSink {
 public:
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
// Coordinates outside the 16-bit range throw std::runtime_error.
class TrueTypeGlyphEncoder : public OutlineSink {
 public:
  TrueTypeGlyphEncoder();
  void moveTo(Point p) override;
  void lineTo(Point p) override;
  // Cubic input is an error for this encoder.
  void curveTo(Point c1, Point c2, Point end) override;
  void closePath() override;
  void endPath() override;
  // One quadratic segment: an off-curve control point and its on-curve end.
  void qCurveTo(Point control, Point end);
  TrueTypeGlyph glyph() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Replaces each cubic by quadratic segments within `maxError` font units of
// it and forwards everything to `out`; with `reverseDirection` each contour
// comes out reversed, starting point kept.
class CurveConverter : public OutlineSink {
 public:
  CurveConverter(TrueTypeGlyphEncoder& out, double maxError, bool reverseDirection);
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
