/*
 * Turns one basic shape element into move, line, arc and close segments. shape_segments picks a
 * branch by name, reads the attributes through length or length_or, and builds the points in
 * drawing order. Unreadable values and unapplied units are added to the caller's problem list, and
 * drawing goes on with a fallback or the bare number. Rounded corners and ellipses share add_arc,
 * which carries the pen from one piece to the next.
 */
#include "font_app/svg_parser/shapes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "font_app/svg_parser/message_codes.h"
#include "font_app/svg_parser/transform_list.h"
#include "geometry/arc.h"

namespace svg_parser {
namespace {

// A length attribute: a plain number or pixels; other units are read as
// their number with a warning, since the sheet has no other scale.
std::optional<double> length(const pugi::xml_node& el, const char* attr,
                             std::vector<ElementProblem>& problems) {
  pugi::xml_attribute a = el.attribute(attr);
  if (!a) return std::nullopt;
  std::string_view unit;
  auto v = parse_length(a.value(), &unit);
  // Infinite and NaN numbers are refused like unreadable text, so a value returned from here is
  // finite.
  if (!v || !std::isfinite(*v)) {
    problems.push_back({fmt::format("{}=\"{}\" is not a length", attr, a.value()),
                        {std::string(message_code::kNotALength),
                         {{"attribute", attr}, {"value", a.value()}}}});
    return std::nullopt;
  }
  if (!unit.empty() && unit != "px")
    problems.push_back({fmt::format("{}=\"{}\": the unit is not applied", attr, a.value()),
                        {std::string(message_code::kUnitNotApplied),
                         {{"attribute", attr}, {"value", a.value()}}}});
  return v;
}

// A missing and an unreadable attribute both give the fallback, but only the unreadable one leaves
// a problem behind.
double length_or(const pugi::xml_node& el, const char* attr, double fallback,
                 std::vector<ElementProblem>& problems) {
  return length(el, attr, problems).value_or(fallback);
}

// The pen must stand at the arc's start on entry; it is moved to the end so that calls can be
// chained.
void add_arc(std::vector<Segment>& out, Point& pen, double rx, double ry, Point to) {
  geometry::append_arc(out, pen, rx, ry, 0, false, true, to);
  pen = to;
}

std::vector<Segment> ellipse(double cx, double cy, double rx, double ry) {
  std::vector<Segment> out;
  if (!(rx > 0 && ry > 0)) return out;
  Point pen{cx + rx, cy};
  out.push_back(Segment{'M', {pen}});
  // Four quarter arcs: centre (10,10) with radii 5 and 3 goes from (15,10) through (10,13), (5,10)
  // and (10,7) back to (15,10).
  add_arc(out, pen, rx, ry, {cx, cy + ry});
  add_arc(out, pen, rx, ry, {cx - rx, cy});
  add_arc(out, pen, rx, ry, {cx, cy - ry});
  add_arc(out, pen, rx, ry, {cx + rx, cy});
  out.push_back(Segment{'Z', {}});
  return out;
}

}  // namespace

// Each name accepted here needs its own branch in shape_segments, which gives an empty outline for
// a name it does not know.
bool is_basic_shape(std::string_view name) {
  return name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
         name == "polyline" || name == "polygon";
}

std::vector<Segment> shape_segments(const pugi::xml_node& el, std::string_view name,
                                    std::vector<ElementProblem>& problems) {
  std::vector<Segment> out;
  if (name == "rect") {
    const double x = length_or(el, "x", 0, problems), y = length_or(el, "y", 0, problems);
    const double w = length_or(el, "width", 0, problems), h = length_or(el, "height", 0, problems);
    // Returning here leaves rx and ry unread, so a rect without area reports no problems about
    // them.
    if (!(w > 0 && h > 0)) return out;
    auto rx_attr = length(el, "rx", problems), ry_attr = length(el, "ry", problems);
    // A negative radius counts as absent and takes the other's value: rx=-1 with ry=4 gives 4 for
    // both.
    if (rx_attr && *rx_attr < 0) rx_attr.reset();
    if (ry_attr && *ry_attr < 0) ry_attr.reset();
    double rx = rx_attr.value_or(ry_attr.value_or(0));
    double ry = ry_attr.value_or(rx_attr.value_or(0));
    // Each radius is capped on its own, after the sharing: a 10 by 40 rect with only rx=8 ends
    // with rx=5 and ry=8.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx > 0 && ry > 0) {
      Point pen{x + rx, y};
      out.push_back(Segment{'M', {pen}});
      // The assignment inside the segment moves the pen too, so the next arc starts where this
      // line ends.
      out.push_back(Segment{'L', {pen = {x + w - rx, y}}});
      add_arc(out, pen, rx, ry, {x + w, y + ry});
      out.push_back(Segment{'L', {pen = {x + w, y + h - ry}}});
      add_arc(out, pen, rx, ry, {x + w - rx, y + h});
      out.push_back(Segment{'L', {pen = {x + rx, y + h}}});
      add_arc(out, pen, rx, ry, {x, y + h - ry});
      out.push_back(Segment{'L', {pen = {x, y + ry}}});
      add_arc(out, pen, rx, ry, {x + rx, y});
    } else {
      out.push_back(Segment{'M', {{x, y}}});
      out.push_back(Segment{'L', {{x + w, y}}});
      out.push_back(Segment{'L', {{x + w, y + h}}});
      out.push_back(Segment{'L', {{x, y + h}}});
    }
    out.push_back(Segment{'Z', {}});
  } else if (name == "circle") {
    const double r = length_or(el, "r", 0, problems);
    out = ellipse(length_or(el, "cx", 0, problems), length_or(el, "cy", 0, problems), r, r);
  } else if (name == "ellipse") {
    auto rx = length(el, "rx", problems), ry = length(el, "ry", problems);
    const double x = rx.value_or(ry.value_or(0)), y = ry.value_or(rx.value_or(0));
    out = ellipse(length_or(el, "cx", 0, problems), length_or(el, "cy", 0, problems), x, y);
  } else if (name == "line") {
    out.push_back(
        Segment{'M', {{length_or(el, "x1", 0, problems), length_or(el, "y1", 0, problems)}}});
    out.push_back(
        Segment{'L', {{length_or(el, "x2", 0, problems), length_or(el, "y2", 0, problems)}}});
  } else if (name == "polyline" || name == "polygon") {
    std::vector<double> v = parse_number_list(el.attribute("points").value());
    if (v.size() % 2) {
      problems.push_back({"points has an odd number of coordinates: the last is left out",
                          {std::string(message_code::kOddPoints), {}}});
      v.pop_back();
    }
    if (v.size() < 4) return {};
    for (size_t i = 0; i + 1 < v.size(); i += 2)
      out.push_back(Segment{i == 0 ? 'M' : 'L', {{v[i], v[i + 1]}}});
    if (name == "polygon") out.push_back(Segment{'Z', {}});
  }
  // Finite attributes can still overflow when added, as x=1e308 with width=1e308 does; one such
  // point drops the whole outline.
  for (const Segment& s : out)
    for (const Point& p : s.points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  return out;
}

}  // namespace svg_parser
