// The Type 2 charstring encoder. Drawing calls are recorded as contours of
// absolute points; charstring() turns them into relative operands and picks,
// contour by contour, the sequence of path operators with the fewest bytes
// (a small dynamic programme over the segments: rlineto, alternating
// hlineto/vlineto, rrcurveto, hhcurveto, vvcurveto, alternating
// hvcurveto/vhcurveto, rcurveline and rlinecurve, each run kept within the
// 48-operand stack).
//
// Every operand is checked when its call arrives, against the same current
// point the program will have, so a call that would need an operand out of
// range throws before anything is recorded and the recorded part always
// encodes.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "opentype/encoders.h"
#include "opentype/type2_charstring.h"

namespace opentype {

namespace {

struct Segment {
  bool curve = false;
  Point c1, c2;  // control points of a curve
  Point end;
};

struct Contour {
  Point start;
  std::vector<Segment> segments;
};

// A segment as relative operands: a line uses d[0], d[1]; a curve all six
// (dxa dya dxb dyb dxc dyc).
struct Step {
  bool curve = false;
  std::array<int32_t, 6> d{};
};

bool fits_operand(int64_t v) {
  return v >= type2::kMinInteger && v <= type2::kMaxInteger;
}

// Rasterisers keep the running point in 16.16 fixed, so every point must
// lie within the same range as an operand, not only every step.
void check_point(Point p) {
  if (!fits_operand(p.x) || !fits_operand(p.y))
    throw std::runtime_error(
        fmt::format("coordinate ({}, {}) is outside the range a CFF charstring can hold "
                    "(-32768 to 32767)",
                    p.x, p.y));
}

void check_step(Point from, Point to) {
  int64_t dx = to.x - from.x, dy = to.y - from.y;
  if (!fits_operand(dx) || !fits_operand(dy))
    throw std::runtime_error(
        fmt::format("the step from ({}, {}) to ({}, {}) does not fit in a CFF charstring "
                    "(each coordinate difference must lie within -32768 to 32767)",
                    from.x, from.y, to.x, to.y));
}

int32_t delta(int64_t to, int64_t from) {
  return static_cast<int32_t>(to - from);
}

// One operator choice for a run of steps [begin, end) of a contour.
struct Choice {
  int cost = std::numeric_limits<int>::max();
  int end = 0;
  uint8_t op = 0;
};

int size_of(int32_t v) {
  return type2::integer_size(v);
}

// The operands an operator takes for steps[b, e); `op` must be valid for them.
void append_operands(std::vector<int32_t>& args, uint8_t op, const std::vector<Step>& s, int b,
                     int e) {
  switch (op) {
    case type2::kRLineTo:
      for (int k = b; k < e; ++k) args.insert(args.end(), {s[k].d[0], s[k].d[1]});
      break;
    case type2::kHLineTo:
    case type2::kVLineTo: {
      bool horizontal = op == type2::kHLineTo;
      for (int k = b; k < e; ++k, horizontal = !horizontal)
        args.push_back(horizontal ? s[k].d[0] : s[k].d[1]);
      break;
    }
    case type2::kRRCurveTo:
    case type2::kRCurveLine:
    case type2::kRLineCurve:
      for (int k = b; k < e; ++k) {
        int n = s[k].curve ? 6 : 2;
        args.insert(args.end(), s[k].d.begin(), s[k].d.begin() + n);
      }
      break;
    case type2::kHHCurveTo:
      if (s[b].d[1] != 0) args.push_back(s[b].d[1]);
      for (int k = b; k < e; ++k)
        args.insert(args.end(), {s[k].d[0], s[k].d[2], s[k].d[3], s[k].d[4]});
      break;
    case type2::kVVCurveTo:
      if (s[b].d[0] != 0) args.push_back(s[b].d[0]);
      for (int k = b; k < e; ++k)
        args.insert(args.end(), {s[k].d[1], s[k].d[2], s[k].d[3], s[k].d[5]});
      break;
    case type2::kHVCurveTo:
    case type2::kVHCurveTo: {
      bool hstart = op == type2::kHVCurveTo;
      for (int k = b; k < e; ++k, hstart = !hstart) {
        const auto& d = s[k].d;
        if (hstart) {
          args.insert(args.end(), {d[0], d[2], d[3], d[5]});
          if (k == e - 1 && d[4] != 0) args.push_back(d[4]);
        } else {
          args.insert(args.end(), {d[1], d[2], d[3], d[4]});
          if (k == e - 1 && d[5] != 0) args.push_back(d[5]);
        }
      }
      break;
    }
    default:
      break;
  }
}

// Considers `op` over steps[b, e) with `bytes` of operands for the rest of
// the contour whose best cost from e on is best[e].
void consider(Choice& c, uint8_t op, int e, int bytes, const std::vector<int>& best) {
  int cost = bytes + 1 + best[e];
  // Among equals the longest run wins: runs fill up from the front.
  if (cost < c.cost || (cost == c.cost && e > c.end)) c = {cost, e, op};
}

// The cheapest operator sequence for the steps of one contour.
std::vector<Choice> plan(const std::vector<Step>& s) {
  const int n = static_cast<int>(s.size());
  const int kMax = type2::kMaxOperands;
  std::vector<int> best(n + 1, 0);
  std::vector<Choice> choice(n + 1);
  for (int b = n - 1; b >= 0; --b) {
    Choice c;
    if (!s[b].curve) {
      // rlineto, and rlinecurve once a curve follows the lines.
      int bytes = 0;
      for (int e = b; e < n && 2 * (e - b + 1) <= kMax; ++e) {
        if (s[e].curve) {
          if (e > b && 2 * (e - b) + 6 <= kMax) {
            int curve_bytes = 0;
            for (int i = 0; i < 6; ++i) curve_bytes += size_of(s[e].d[i]);
            consider(c, type2::kRLineCurve, e + 1, bytes + curve_bytes, best);
          }
          break;
        }
        bytes += size_of(s[e].d[0]) + size_of(s[e].d[1]);
        consider(c, type2::kRLineTo, e + 1, bytes, best);
      }
      // hlineto / vlineto: alternating axis-aligned lines.
      for (uint8_t op : {type2::kHLineTo, type2::kVLineTo}) {
        bool horizontal = op == type2::kHLineTo;
        bytes = 0;
        for (int e = b; e < n && e - b < kMax && !s[e].curve; ++e, horizontal = !horizontal) {
          const auto& d = s[e].d;
          if (horizontal ? d[1] != 0 : d[0] != 0) break;
          bytes += size_of(horizontal ? d[0] : d[1]);
          consider(c, op, e + 1, bytes, best);
        }
      }
    } else {
      // rrcurveto, and rcurveline once a line follows the curves.
      int bytes = 0;
      for (int e = b; e < n && 6 * (e - b + 1) <= kMax; ++e) {
        if (!s[e].curve) {
          if (e > b && 6 * (e - b) + 2 <= kMax)
            consider(c, type2::kRCurveLine, e + 1, bytes + size_of(s[e].d[0]) + size_of(s[e].d[1]),
                     best);
          break;
        }
        for (int i = 0; i < 6; ++i) bytes += size_of(s[e].d[i]);
        consider(c, type2::kRRCurveTo, e + 1, bytes, best);
      }
      // hhcurveto: curves that end horizontal, all but the first also start
      // horizontal (the first one's dy comes first when it is not 0).
      for (bool horizontal : {true, false}) {
        int along = horizontal ? 0 : 1, across = horizontal ? 1 : 0;
        int end_across = horizontal ? 5 : 4, end_along = horizontal ? 4 : 5;
        bytes = s[b].d[across] != 0 ? size_of(s[b].d[across]) : 0;
        int count = bytes ? 1 : 0;
        for (int e = b; e < n && s[e].curve; ++e) {
          const auto& d = s[e].d;
          if (d[end_across] != 0 || (e > b && d[across] != 0)) break;
          if (count + 4 > kMax) break;
          count += 4;
          bytes += size_of(d[along]) + size_of(d[2]) + size_of(d[3]) + size_of(d[end_along]);
          consider(c, horizontal ? type2::kHHCurveTo : type2::kVVCurveTo, e + 1, bytes, best);
        }
      }
      // hvcurveto / vhcurveto: curves alternating between horizontal start,
      // vertical end and vertical start, horizontal end; the last one may end
      // in any direction (one more operand).
      for (uint8_t op : {type2::kHVCurveTo, type2::kVHCurveTo}) {
        bool hstart = op == type2::kHVCurveTo;
        bytes = 0;
        int count = 0;
        for (int e = b; e < n && s[e].curve; ++e, hstart = !hstart) {
          const auto& d = s[e].d;
          int start_across = hstart ? d[1] : d[0];
          int end_across = hstart ? d[4] : d[5];
          if (start_across != 0 || count + 4 > kMax) break;
          int core = size_of(hstart ? d[0] : d[1]) + size_of(d[2]) + size_of(d[3]) +
                     size_of(hstart ? d[5] : d[4]);
          if (end_across == 0) {
            consider(c, op, e + 1, bytes + core, best);
          } else {
            if (count + 5 <= kMax) consider(c, op, e + 1, bytes + core + size_of(end_across), best);
            break;  // only the last curve of a run may end off the axis
          }
          count += 4;
          bytes += core;
        }
      }
    }
    best[b] = c.cost;
    choice[b] = c;
  }
  std::vector<Choice> out;
  for (int b = 0; b < n; b = choice[b].end) out.push_back(choice[b]);
  return out;
}

void emit(std::vector<uint8_t>& out, const std::vector<int32_t>& args, uint8_t op) {
  for (int32_t v : args) type2::append_integer(out, v);
  out.push_back(op);
}

// Ends a contour: a last line back to the start adds nothing, since every
// Type 2 contour closes with a line to its start.
void finish_contour(Contour& c) {
  if (c.segments.size() > 1 && !c.segments.back().curve && c.segments.back().end == c.start)
    c.segments.pop_back();
}

Point last_point(const Contour& c) {
  return c.segments.empty() ? c.start : c.segments.back().end;
}

// The program for the finished contours and the one under way.
Charstring compile(int32_t width, const std::vector<Contour>& finished,
                   const std::optional<Contour>& current) {
  std::vector<const Contour*> contours;
  for (const auto& c : finished) contours.push_back(&c);
  std::optional<Contour> open;
  if (current && !current->segments.empty()) {
    open = *current;
    finish_contour(*open);
    contours.push_back(&*open);
  }

  Charstring out;
  std::vector<int32_t> args;
  bool width_written = false;
  auto width_first = [&] {
    if (!width_written) args.push_back(width);
    width_written = true;
  };
  Point pen;
  std::vector<Step> steps;
  for (const Contour* c : contours) {
    args.clear();
    width_first();
    int32_t dx = delta(c->start.x, pen.x), dy = delta(c->start.y, pen.y);
    if (dy == 0) {
      args.push_back(dx);
      emit(out, args, type2::kHMoveTo);
    } else if (dx == 0) {
      args.push_back(dy);
      emit(out, args, type2::kVMoveTo);
    } else {
      args.insert(args.end(), {dx, dy});
      emit(out, args, type2::kRMoveTo);
    }
    pen = c->start;
    steps.clear();
    for (const Segment& s : c->segments) {
      Step st;
      st.curve = s.curve;
      if (s.curve) {
        st.d = {delta(s.c1.x, pen.x),  delta(s.c1.y, pen.y),   delta(s.c2.x, s.c1.x),
                delta(s.c2.y, s.c1.y), delta(s.end.x, s.c2.x), delta(s.end.y, s.c2.y)};
      } else {
        st.d[0] = delta(s.end.x, pen.x);
        st.d[1] = delta(s.end.y, pen.y);
      }
      pen = s.end;
      steps.push_back(st);
    }
    int b = 0;
    for (const Choice& ch : plan(steps)) {
      args.clear();
      append_operands(args, ch.op, steps, b, ch.end);
      emit(out, args, ch.op);
      b = ch.end;
    }
  }
  args.clear();
  width_first();
  emit(out, args, type2::kEndChar);
  return out;
}

// Rasterisers refuse charstrings longer than 65535 bytes.
constexpr size_t kMaxCharstringLength = 65535;

int step_size(Point from, Point to) {
  return size_of(delta(to.x, from.x)) + size_of(delta(to.y, from.y));
}

}  // namespace

struct CharstringEncoder::State {
  int32_t width = 0;
  std::vector<Contour> contours;  // finished, each with at least one segment
  std::optional<Contour> current;
  Point pen;  // the program's current point after the finished contours
  // The program's length as last measured, and an upper bound on what the
  // segments recorded since then add to it (each one written as its own
  // rlineto or rrcurveto, the longest it can take).
  size_t measured = 4;  // width and endchar
  size_t growth = 0;

  // Adds a segment to the contour under way, unless it would take the
  // program past the length limit.
  void append(const Segment& s, int operand_bytes) {
    size_t bound = operand_bytes + 1;
    if (current->segments.empty()) bound += step_size(pen, current->start) + 1;
    current->segments.push_back(s);
    if (measured + growth + bound <= kMaxCharstringLength) {
      growth += bound;
      return;
    }
    size_t length = compile(width, contours, current).size();
    if (length > kMaxCharstringLength) {
      current->segments.pop_back();
      throw std::runtime_error(
          "the outline is too long for a CFF charstring (more than 65535 bytes)");
    }
    measured = length;
    growth = 0;
  }
};

CharstringEncoder::CharstringEncoder(int advanceWidth, int nominalWidthX)
    : state_(std::make_shared<State>()) {
  int64_t w = static_cast<int64_t>(advanceWidth) - nominalWidthX;
  if (!fits_operand(w))
    throw std::runtime_error(fmt::format(
        "advance width {} does not fit in a CFF charstring (the width operand, {} after "
        "nominalWidthX {}, must lie within -32768 to 32767)",
        advanceWidth, w, nominalWidthX));
  state_->width = static_cast<int32_t>(w);
}

void CharstringEncoder::moveTo(Point p) {
  check_point(p);
  endPath();
  state_->current = Contour{p, {}};
}

void CharstringEncoder::lineTo(Point p) {
  auto& cur = state_->current;
  if (!cur) throw std::runtime_error("lineTo without a moveTo before it");
  Point from = last_point(*cur);
  check_point(p);
  if (p == from) return;
  if (cur->segments.empty()) check_step(state_->pen, cur->start);
  check_step(from, p);
  state_->append(Segment{false, {}, {}, p}, step_size(from, p));
}

void CharstringEncoder::curveTo(Point c1, Point c2, Point end) {
  auto& cur = state_->current;
  if (!cur) throw std::runtime_error("curveTo without a moveTo before it");
  Point from = last_point(*cur);
  check_point(c1);
  check_point(c2);
  check_point(end);
  if (c1 == from && c2 == from && end == from) return;
  if (cur->segments.empty()) check_step(state_->pen, cur->start);
  check_step(from, c1);
  check_step(c1, c2);
  check_step(c2, end);
  state_->append(Segment{true, c1, c2, end},
                 step_size(from, c1) + step_size(c1, c2) + step_size(c2, end));
}

void CharstringEncoder::closePath() {
  endPath();
}

void CharstringEncoder::endPath() {
  auto& cur = state_->current;
  if (!cur) return;
  if (!cur->segments.empty()) {
    finish_contour(*cur);
    state_->pen = last_point(*cur);
    state_->contours.push_back(std::move(*cur));
  }
  cur.reset();
}

Charstring CharstringEncoder::charstring() const {
  return compile(state_->width, state_->contours, state_->current);
}

}  // namespace opentype
