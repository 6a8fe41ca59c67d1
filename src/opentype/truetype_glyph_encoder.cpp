// The TrueType glyph encoder: collects contours of on- and off-curve points.
// The glyf table stores each coordinate as a 16-bit value and each point as
// a 16-bit step from the point before it (across contours too), so both are
// checked here, where a failure still belongs to one glyph.
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "opentype/encoders.h"

namespace opentype {

namespace {

constexpr int64_t kMin16 = -32768;
constexpr int64_t kMax16 = 32767;
constexpr size_t kMaxPoints = 65535;    // endPtsOfContours is 16 bits unsigned
constexpr size_t kMaxContours = 32767;  // numberOfContours is 16 bits signed

bool fits16(int64_t v) {
  return v >= kMin16 && v <= kMax16;
}

GlyphPoint checked_point(Point p, bool on_curve) {
  if (!fits16(p.x) || !fits16(p.y))
    throw std::runtime_error(fmt::format(
        "TrueType coordinate ({}, {}) is outside the 16-bit range -32768 to 32767", p.x, p.y));
  return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), on_curve};
}

void check_step(const GlyphPoint& from, const GlyphPoint& to) {
  if (!fits16(int64_t{to.x} - from.x) || !fits16(int64_t{to.y} - from.y))
    throw std::runtime_error(
        fmt::format("TrueType points ({}, {}) and ({}, {}) lie too far apart for the glyf table "
                    "(each coordinate difference must lie within -32768 to 32767)",
                    from.x, from.y, to.x, to.y));
}

bool same_place(const GlyphPoint& a, const GlyphPoint& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

struct TrueTypeGlyphEncoder::State {
  std::vector<std::vector<GlyphPoint>> contours;
  std::optional<std::vector<GlyphPoint>> current;
  size_t points = 0;  // in the finished contours

  std::vector<GlyphPoint>& open_contour(const char* verb) {
    if (!current) throw std::runtime_error(fmt::format("{} without a moveTo before it", verb));
    return *current;
  }
};

TrueTypeGlyphEncoder::TrueTypeGlyphEncoder() : state_(std::make_shared<State>()) {}

void TrueTypeGlyphEncoder::moveTo(Point p) {
  GlyphPoint start = checked_point(p, true);
  endPath();
  state_->current.emplace().push_back(start);
}

void TrueTypeGlyphEncoder::lineTo(Point p) {
  auto& c = state_->open_contour("lineTo");
  GlyphPoint q = checked_point(p, true);
  if (same_place(c.back(), q) && c.back().on_curve) return;  // zero-length line
  check_step(c.back(), q);
  if (state_->points + c.size() + 1 > kMaxPoints)
    throw std::runtime_error("a TrueType glyph holds at most 65535 points");
  c.push_back(q);
}

void TrueTypeGlyphEncoder::curveTo(Point, Point, Point) {
  throw std::runtime_error(
      "the TrueType glyph encoder takes no cubic curves; put a curve converter in front of it");
}

void TrueTypeGlyphEncoder::qCurveTo(std::span<const Point> offCurves, Point end) {
  auto& c = state_->open_contour("qCurveTo");
  std::vector<GlyphPoint> added;
  added.reserve(offCurves.size() + 1);
  for (Point p : offCurves) added.push_back(checked_point(p, false));
  added.push_back(checked_point(end, true));
  bool degenerate = true;
  for (const auto& q : added) degenerate = degenerate && same_place(q, c.back());
  if (degenerate && c.back().on_curve) return;
  GlyphPoint prev = c.back();
  for (const auto& q : added) {
    check_step(prev, q);
    prev = q;
  }
  if (state_->points + c.size() + added.size() > kMaxPoints)
    throw std::runtime_error("a TrueType glyph holds at most 65535 points");
  c.insert(c.end(), added.begin(), added.end());
}

void TrueTypeGlyphEncoder::closePath() {
  endPath();
}

void TrueTypeGlyphEncoder::endPath() {
  auto& s = *state_;
  if (!s.current) return;
  std::vector<GlyphPoint> c = std::move(*s.current);
  s.current.reset();
  // The contour closes with a line back to its first point; a last on-curve
  // point on top of the first one is that line with no length.
  if (c.size() > 1 && c.back().on_curve && same_place(c.back(), c.front())) c.pop_back();
  bool all_same = true;
  for (const auto& q : c) all_same = all_same && same_place(q, c.front());
  if (all_same) return;
  if (!s.contours.empty()) check_step(s.contours.back().back(), c.front());
  if (s.contours.size() + 1 > kMaxContours)
    throw std::runtime_error("a TrueType glyph holds at most 32767 contours");
  s.points += c.size();
  s.contours.push_back(std::move(c));
}

TrueTypeGlyph TrueTypeGlyphEncoder::glyph() const {
  return TrueTypeGlyph{state_->contours};
}

}  // namespace opentype
