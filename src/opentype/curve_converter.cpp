#include <cmath>
#include <optional>
#include <stdexcept>

#include "opentype/cubic_to_quadratic.h"
#include "opentype/encoders.h"
#include "opentype/reverse_contour.h"

namespace opentype {

struct CurveConverter::State {
  QuadraticSink* out;
  std::optional<ContourReverser> reverser;
  double max_error;
  std::optional<Point> pen;  // the current point, once a contour has begun
};

CurveConverter::CurveConverter(QuadraticSink& out, double maxError, bool reverseDirection)
    : state_(std::make_shared<State>()) {
  if (!(maxError > 0) || !std::isfinite(maxError))
    throw std::invalid_argument("the maximum curve error must be a positive number");
  state_->max_error = maxError;
  state_->out = &out;
  if (reverseDirection) state_->out = &state_->reverser.emplace(out);
}

void CurveConverter::moveTo(Point p) {
  state_->out->moveTo(p);
  state_->pen = p;
}

void CurveConverter::lineTo(Point p) {
  state_->out->lineTo(p);
  state_->pen = p;
}

void CurveConverter::curveTo(Point c1, Point c2, Point end) {
  if (!state_->pen) throw std::runtime_error("curveTo without a moveTo before it");
  for (const QuadraticRun& run : cubic_to_quadratic(*state_->pen, c1, c2, end, state_->max_error)) {
    if (run.offCurves.empty())
      state_->out->lineTo(run.end);
    else
      state_->out->qCurveTo(std::span<const Point>(run.offCurves), run.end);
  }
  state_->pen = end;
}

void CurveConverter::closePath() {
  state_->out->closePath();
  state_->pen.reset();
}

void CurveConverter::endPath() {
  state_->out->endPath();
  state_->pen.reset();
}

}  // namespace opentype
