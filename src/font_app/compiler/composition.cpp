#include "font_app/compiler/composition.h"

#include "font_app/settings/check.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "font_app/compiler/naming.h"
#include "font_app/svg_parser/marks.h"
#include "util/number_format.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace font_builder {

void replay(const Outline& o, opentype::OutlineSink& pen, int64_t dx, int64_t dy, bool turned) {
  auto map = [&](opentype::Point p) {
    return turned ? opentype::Point{-p.x + dx, -p.y + dy} : opentype::Point{p.x + dx, p.y + dy};
  };
  for (const auto& op : o.ops) {
    switch (op.verb) {
      case 'M':
        pen.moveTo(map(op.p[0]));
        break;
      case 'L':
        pen.lineTo(map(op.p[0]));
        break;
      case 'C':
        pen.curveTo(map(op.p[0]), map(op.p[1]), map(op.p[2]));
        break;
      case 'Z':
        pen.closePath();
        break;
      default:
        pen.endPath();
        break;
    }
  }
}

std::optional<OutlineBox> outline_box(const Outline& o) {
  std::optional<OutlineBox> b;
  for (const auto& op : o.ops) {
    const int n = op.verb == 'C' ? 3 : (op.verb == 'M' || op.verb == 'L') ? 1 : 0;
    for (int i = 0; i < n; ++i) {
      const double x = static_cast<double>(op.p[i].x), y = static_cast<double>(op.p[i].y);
      if (!b)
        b = OutlineBox{x, y, x, y};
      else
        b = OutlineBox{std::min(b->xmin, x), std::min(b->ymin, y), std::max(b->xmax, x),
                       std::max(b->ymax, y)};
    }
  }
  return b;
}

namespace {

using svg_parser::kMarkKinds;

constexpr char32_t kComma = U',';
constexpr char32_t kRightQuote = U'\u2019';
constexpr char32_t kCommaBelow = 0x0326;
constexpr char32_t kTurnedCommaAbove = 0x0312;
constexpr char32_t kDotBelow = 0x0323;
constexpr char32_t kHorn = 0x031B;
constexpr char32_t kCedilla = 0x0327;
constexpr char32_t kOgonek = 0x0328;
constexpr char32_t kCaron = 0x030C;
constexpr char32_t kRing = 0x030A;

bool in_composed_blocks(char32_t cp) {
  return (cp >= 0x00C0 && cp <= 0x024F) || (cp >= 0x1E00 && cp <= 0x1EFF) ||
         (cp >= 0x0400 && cp <= 0x052F);
}

bool is_below(char32_t mark) {
  return mark == kDotBelow || mark == kCommaBelow || mark == kCedilla || mark == kOgonek;
}

bool is_slanted_end(char32_t mark) {
  return mark == 0x0300 || mark == 0x0301 || mark == 0x030B;
}

bool is_above(char32_t mark) {
  return !is_below(mark) && mark != kHorn && mark != kTurnedCommaAbove;
}

struct Recipe {
  char32_t base = 0;
  std::vector<char32_t> marks;
};

// The canonical decomposition as a base and marks; the cedilla of the
// Latvian letters becomes the comma below (over g, the turned comma above).
std::optional<Recipe> recipe_of(char32_t cp) {
  if (!in_composed_blocks(cp)) return std::nullopt;
  utf8proc_int32_t buf[8];
  int last = 0;
  const auto n =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf, 8, UTF8PROC_DECOMPOSE, &last);
  if (n < 2 || n > 8) return std::nullopt;
  Recipe r;
  r.base = static_cast<char32_t>(buf[0]);
  for (int i = 1; i < n; ++i) {
    const auto m = static_cast<char32_t>(buf[i]);
    if (m < 0x0300 || m > 0x036F) return std::nullopt;
    r.marks.push_back(m);
  }
  const std::u32string latvian = U"gkKlLnNrRG";
  if (r.marks.size() == 1 && r.marks[0] == kCedilla && latvian.find(r.base) != std::u32string::npos)
    r.marks[0] = r.base == U'g' ? kTurnedCommaAbove : kCommaBelow;
  return r;
}

bool is_uppercase(char32_t cp) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->category == UTF8PROC_CATEGORY_LU;
}

bool is_letter(char32_t cp) {
  const auto c = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->category;
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}

// The characters a mark is drawn as, in order of preference.
std::vector<char32_t> source_candidates(char32_t mark) {
  if (mark == kCommaBelow || mark == kTurnedCommaAbove) return {kComma};
  std::vector<char32_t> out;
  for (const auto& k : kMarkKinds)
    if (k.combining == mark) {
      if (k.spacing) out.push_back(k.spacing);
      out.push_back(k.combining);
    }
  if (mark == kDotBelow) out.push_back(U'\u02D9');  // the dot above, hung below
  return out;
}

bool is_dotted(char32_t base) {
  return base == U'i' || base == U'j' || base == U'\u0456' || base == U'\u0458';
}

// --- measuring outlines -----------------------------------------------------

struct Edge {
  double x0, y0, x1, y1;
};

std::vector<Edge> flatten(const Outline& o, bool turned = false) {
  std::vector<Edge> edges;
  double sx = 0, sy = 0, cx = 0, cy = 0;
  const double t = turned ? -1.0 : 1.0;
  auto pt = [&](const opentype::Point& p) {
    return std::pair<double, double>{t * static_cast<double>(p.x), t * static_cast<double>(p.y)};
  };
  for (const auto& op : o.ops) {
    if (op.verb == 'M') {
      std::tie(sx, sy) = pt(op.p[0]);
      cx = sx, cy = sy;
    } else if (op.verb == 'L') {
      auto [x, y] = pt(op.p[0]);
      edges.push_back({cx, cy, x, y});
      cx = x, cy = y;
    } else if (op.verb == 'C') {
      auto [x1, y1] = pt(op.p[0]);
      auto [x2, y2] = pt(op.p[1]);
      auto [x3, y3] = pt(op.p[2]);
      double px = cx, py = cy;
      for (int i = 1; i <= 8; ++i) {
        const double s = i / 8.0, u = 1 - s;
        const double x = u * u * u * cx + 3 * u * u * s * x1 + 3 * u * s * s * x2 + s * s * s * x3;
        const double y = u * u * u * cy + 3 * u * u * s * y1 + 3 * u * s * s * y2 + s * s * s * y3;
        edges.push_back({px, py, x, y});
        px = x, py = y;
      }
      cx = x3, cy = y3;
    } else if (op.verb == 'Z') {
      edges.push_back({cx, cy, sx, sy});
      cx = sx, cy = sy;
    }
  }
  return edges;
}

struct Span {
  double lo = 0, hi = 0;
  double mid() const { return (lo + hi) / 2; }
};

// The horizontal extent of the outline between heights y0 and y1.
std::optional<Span> band(const std::vector<Edge>& edges, double y0, double y1) {
  std::optional<Span> s;
  auto take = [&](double x) {
    if (!s)
      s = Span{x, x};
    else
      s->lo = std::min(s->lo, x), s->hi = std::max(s->hi, x);
  };
  for (const auto& e : edges) {
    const double ylo = std::min(e.y0, e.y1), yhi = std::max(e.y0, e.y1);
    if (yhi < y0 || ylo > y1) continue;
    auto at = [&](double y) {
      if (e.y1 == e.y0) return e.x0;
      return e.x0 + (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0);
    };
    take(e.y0 >= y0 && e.y0 <= y1 ? e.x0 : at(std::clamp(e.y0, y0, y1)));
    take(e.y1 >= y0 && e.y1 <= y1 ? e.x1 : at(std::clamp(e.y1, y0, y1)));
  }
  return s;
}

// The runs of ink along the line at height y (even-odd), left to right.
std::vector<Span> runs_at(const std::vector<Edge>& edges, double y) {
  std::vector<double> xs;
  for (const auto& e : edges) {
    if ((e.y0 <= y && y < e.y1) || (e.y1 <= y && y < e.y0))
      xs.push_back(e.x0 + (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0));
  }
  std::sort(xs.begin(), xs.end());
  std::vector<Span> out;
  for (size_t i = 0; i + 1 < xs.size(); i += 2) {
    if (!out.empty() && xs[i] <= out.back().hi)
      out.back().hi = std::max(out.back().hi, xs[i + 1]);
    else
      out.push_back({xs[i], xs[i + 1]});
  }
  return out;
}

struct Shape {
  OutlineBox box{0, 0, 0, 0};
  std::vector<Edge> edges;
  bool valid = false;
  bool capital = false;  // drawn for a capital letter
  double width() const { return box.xmax - box.xmin; }
  double height() const { return box.ymax - box.ymin; }
  double mid() const { return (box.xmin + box.xmax) / 2; }
  Span band_or_box(double y0, double y1) const {
    auto s = band(edges, y0, y1);
    return s ? *s : Span{box.xmin, box.xmax};
  }
};

// The shape moved up by dy.
Shape raised(const Shape& s, double dy) {
  Shape r = s;
  if (dy == 0) return r;
  r.box.ymin += dy, r.box.ymax += dy;
  for (auto& e : r.edges) e.y0 += dy, e.y1 += dy;
  return r;
}

// The box moved by (dx, dy).
OutlineBox moved(const OutlineBox& b, double dx, double dy) {
  return {b.xmin + dx, b.ymin + dy, b.xmax + dx, b.ymax + dy};
}

OutlineBox joined(const std::optional<OutlineBox>& a, const OutlineBox& b) {
  if (!a) return b;
  return {std::min(a->xmin, b.xmin), std::min(a->ymin, b.ymin), std::max(a->xmax, b.xmax),
          std::max(a->ymax, b.ymax)};
}

// The outline without its contours of a single point (a bare move, which
// some drawings keep as an anchor): they draw no ink and the glyph leaves
// them out.
Outline inked(const Outline& o) {
  Outline out;
  size_t start = 0;
  auto flush = [&](size_t end) {
    bool draws = false;
    for (size_t i = start; i < end; ++i)
      draws = draws || o.ops[i].verb == 'L' || o.ops[i].verb == 'C';
    if (draws)
      out.ops.insert(out.ops.end(), o.ops.begin() + static_cast<std::ptrdiff_t>(start),
                     o.ops.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  };
  for (size_t i = 0; i < o.ops.size(); ++i) {
    if (o.ops[i].verb == 'M' && i > start) flush(i);
    if (o.ops[i].verb == 'Z' || o.ops[i].verb == 'E') flush(i + 1);
  }
  flush(o.ops.size());
  return out;
}

// The ink box of each contour.
std::vector<OutlineBox> contour_boxes(const Outline& o) {
  std::vector<OutlineBox> out;
  Outline contour;
  auto flush = [&] {
    if (auto b = outline_box(contour)) out.push_back(*b);
    contour.ops.clear();
  };
  for (const auto& op : inked(o).ops) {
    if (op.verb == 'M') flush();
    contour.ops.push_back(op);
    if (op.verb == 'Z' || op.verb == 'E') flush();
  }
  flush();
  return out;
}

Shape measure(const Outline& drawn, bool turned = false) {
  Shape s;
  const Outline o = inked(drawn);
  auto b = outline_box(o);
  if (!b) return s;
  s.box = turned ? OutlineBox{-b->xmax, -b->ymax, -b->xmin, -b->ymin} : *b;
  s.edges = flatten(o, turned);
  s.valid = s.width() > 0 || s.height() > 0;
  return s;
}

// --- placement ----------------------------------------------------------------

struct Placement {
  double dx = 0, dy = 0;
};

class Placer {
 public:
  Placer(const FontMetrics& m, ZoneHeights h, double slope) : m_(m), slope_(slope) {
    xh_ = h.x_height > 0 ? h.x_height : m.x_height;
    cap_ = h.cap_height > 0 ? h.cap_height : m.cap_height;
    zone_ = 0.2 * xh_;
    near_ = 0.04 * m.upm;
  }

  double x_height() const { return xh_; }

  // A small letter with a descender whose ink rises over the x-height only
  // a little and narrowly: the ear of g, a flag at the top of p's stem.
  // Marks stand over it as over any small letter, at their drawn height,
  // centred over the middle of its body's middle band (carried along the
  // slant); its top zone is the one under the x-height.
  bool eared(const Shape& base) const {
    const double rise = base.box.ymax - xh_;
    if (rise <= near_ || rise >= kEarRise * xh_ || base.box.ymin >= -near_) return false;
    auto above = band(base.edges, xh_ + near_ / 2, base.box.ymax);
    return above && above->hi - above->lo < kEarWidth * base.width();
  }

  bool tall(const Shape& base) const { return base.box.ymax > xh_ + near_ && !eared(base); }

  // The base's reference top: the capital height when near it.
  double top_of(const Shape& base) const {
    if (std::fabs(base.box.ymax - cap_) <= 0.03 * m_.upm) return cap_;
    return base.box.ymax;
  }

  Span top_zone(const Shape& base) const {
    const double top = eared(base) ? xh_ : base.box.ymax;
    return base.band_or_box(top - zone_, top);
  }
  // Where a mark above centres over a base: over upright small letters
  // halfway between the middle of the top zone and that of the body's
  // middle band, so a serif or an ear at the top pulls the mark only half
  // its way (real serif fonts centre on the body). A letter open at the
  // right (c, r), whose middle band lies wholly left of the top zone's
  // middle, centres over its top zone: that band is a stem or a side, not
  // the body. (A flag at the left of a stem's top, as on ı, still pulls
  // only half its way.)
  double above_middle(const Shape& base) const {
    const double top = top_zone(base).mid();
    if (tall(base) || slope_ != 0) return top;
    auto body = band(base.edges, 0.3 * xh_, 0.7 * xh_);
    if (body && body->hi < top) return top;
    return body ? 0.5 * (top + body->mid()) : top;
  }

  // The x over which a mark above whose middle stands at height y centres:
  // the middle above_middle() gives, carried along the slant from the top
  // zone's middle. Over small letters of a slanted drawing (without a
  // descender, which would pull the box aside), halfway to the middle of the
  // base's ink box carried along the slant from its centre: an italic's
  // entry stroke at the top left, or the stem's top at the right of a, pulls
  // the top zone aside, where real italics centre on the letter.
  double above_x(const Shape& base, double y) const {
    if (eared(base)) {
      const double y0 = 0.3 * xh_, y1 = 0.7 * xh_;
      if (auto body = band(base.edges, y0, y1)) return body->mid() + slope_ * (y - 0.5 * (y0 + y1));
    }
    const double top = above_middle(base) + slope_ * (y - (base.box.ymax - zone_ / 2));
    if (slope_ == 0 || tall(base) || base.box.ymin < -near_) return top;
    const double centre = base.mid() + slope_ * (y - 0.5 * (base.box.ymin + base.box.ymax));
    return top + kSlantedBoxWeight * (centre - top);
  }

  // The x under which a mark below whose middle stands at height y centres:
  // the middle of the bottom zone, carried along the slant. A dot below a
  // small letter goes under the middle of the body's middle band (a third
  // to two thirds of the x-height) carried along the slant instead: in a
  // slanted drawing under any letter without an ascender (the exit strokes
  // of italic feet, a d m n u, pull the bottom zone to the right); upright
  // where that band is about as wide as the bottom zone (the foot serif of
  // a d u pulls the zone right), not where it is a stem the foot widens
  // (t's hook, r's serifs).
  double below_x(const Shape& base, double y, char32_t kind) const {
    const Span foot = bottom_zone(base);
    const double foot_y = std::max(base.box.ymin, -0.02 * m_.upm) + zone_ / 2;
    if (kind == kDotBelow && !base.capital) {
      const double y0 = 0.3 * xh_, y1 = 0.7 * xh_;
      auto body = band(base.edges, y0, y1);
      if (body &&
          (slope_ != 0 ? !tall(base) : body->hi - body->lo >= kBodyWidth * (foot.hi - foot.lo)))
        return body->mid() + slope_ * (y - 0.5 * (y0 + y1));
    }
    return foot.mid() + slope_ * (y - foot_y);
  }

  Span bottom_zone(const Shape& base) const {
    const double y0 = std::max(base.box.ymin, -0.02 * m_.upm);
    return base.band_or_box(y0, y0 + zone_);
  }

  // The x where a mark above attaches: its middle; the acute, the grave and
  // the double acute towards the middle of their lower end. In a slanted
  // drawing the caron attaches at its point: where the slant through its
  // middle meets its foot (half its height times the slope left of the
  // middle), so that its point, not its middle, stands where a circumflex's
  // middle would.
  double above_anchor(const Shape& mark, char32_t kind, bool over_tall = false) const {
    if (kind == kCaron) return mark.mid() - 0.5 * slope_ * mark.height();
    if (!is_slanted_end(kind)) return mark.mid();
    const Span low = mark.band_or_box(mark.box.ymin, mark.box.ymin + 0.35 * mark.height());
    const double w = over_tall ? kLowerEndWeightTall : kLowerEndWeight;
    // How far the lower end lies off the middle, measured along the slant
    // (a slanted drawing already leans its lower part left: the band's
    // middle is 0.325 of the height under the mark's).
    const double off = low.mid() - mark.mid() + slope_ * 0.325 * mark.height();
    return mark.mid() + w * off;
  }

  // A first mark above the base. `cap_form`: the mark is drawn over the
  // capital height. A ring over a capital rests on its top (real fonts
  // set it there, or lower, into U's opening or over A's apex).
  Placement above(const Shape& base, const Shape& mark, char32_t kind, bool cap_form) const {
    Placement p;
    if (cap_form) {
      p.dy = top_of(base) - cap_;
    } else if (kind == kRing && base.capital) {
      p.dy = top_of(base) - mark.box.ymin;
    } else if (tall(base)) {
      const double gap = std::max(0.0, mark.box.ymin - xh_);
      p.dy = top_of(base) - xh_ - kCapitalDrop * gap;
    }
    p.dx = above_x(base, (mark.box.ymin + mark.box.ymax) / 2 + p.dy) -
           above_anchor(mark, kind, tall(base));
    return p;
  }

  // A further mark above one placed already (its shape moved by `prev`).
  // Beside a circumflex (Vietnamese) an acute or a hook stands at its right
  // end and a grave at its left, both risen by two thirds of its height;
  // anything else goes above with part of its drawn gap.
  Placement stacked(const Shape& base, const Shape& prev_mark, Placement prev, bool prev_circumflex,
                    const Shape& mark, char32_t kind) const {
    Placement p;
    const double prev_lo = prev_mark.box.ymin + prev.dy, prev_hi = prev_mark.box.ymax + prev.dy;
    const bool beside = kind == 0x0300 || kind == 0x0301 || kind == 0x0309;
    if (prev_circumflex && beside) {
      p.dy = prev_lo + kBesideRise * (prev_hi - prev_lo) - mark.box.ymin;
      if (kind == 0x0300)
        p.dx = prev_mark.box.xmin + prev.dx - mark.box.xmax + kBesideOverlap * mark.width();
      else
        p.dx = prev_mark.box.xmax + prev.dx - mark.box.xmin - kBesideOverlap * mark.width();
      return p;
    }
    const double gap = std::max(0.02 * m_.upm, kStackGap * std::max(0.0, mark.box.ymin - xh_));
    p.dy = prev_hi + gap - mark.box.ymin;
    p.dx = above_x(base, (mark.box.ymin + mark.box.ymax) / 2 + p.dy) -
           above_anchor(mark, kind, tall(base));
    return p;
  }

  Placement below(const Shape& base, const Shape& mark, char32_t kind, bool hung) const {
    Placement p;
    const Span foot = bottom_zone(base);
    if (hung) {
      // Drawn elsewhere (the comma on the baseline, the dot above over the
      // x-height): hung under the baseline by a part of the x-height (real
      // fonts keep the dot's gap whatever its weight: a bold dot is not
      // hung deeper).
      const double gap = (kind == kDotBelow ? kDotBelowGap : kCommaBelowGap) * xh_;
      p.dy = -gap - mark.box.ymax;
    }
    if (kind == kDotBelow && base.box.ymin < -near_ && !tall(base)) {
      // A small letter with a descender (y): the dot stands beside the
      // descender, under the body's right half, at the height it would
      // hang (drawn below: as drawn), halfway between the descender's
      // right edge at that height and the right end of the top zone,
      // carried half along the slant (an italic's arm curves upright).
      const double y = (mark.box.ymin + mark.box.ymax) / 2 + p.dy;
      const auto runs = runs_at(base.edges, y);
      const double stem = runs.empty() ? base.box.xmin : runs.back().hi;
      const double right = top_zone(base).hi + 0.5 * slope_ * (y - (base.box.ymax - zone_ / 2));
      p.dx = 0.5 * (stem + right) - mark.mid();
      return p;
    }
    if (kind == kDotBelow && !hung && base.box.ymin < -near_) p.dy = base.box.ymin;
    const double y0 = std::max(base.box.ymin, -0.02 * m_.upm) + zone_ / 2;
    const double drop = ((mark.box.ymin + mark.box.ymax) / 2 + p.dy - y0);
    if (kind == kOgonek) {
      const double bottom = std::max(base.box.ymin, -0.02 * m_.upm);
      const Span low = base.band_or_box(bottom, bottom + 0.03 * m_.upm);
      const Span top = mark.band_or_box(mark.box.ymax - 0.35 * mark.height(), mark.box.ymax);
      if (low.hi < base.box.xmax - 0.15 * base.width()) {
        // A round bottom: the ogonek under its lowest ink.
        p.dx = low.mid() - mark.mid() + slope_ * drop;
      } else {
        // A foot at the right: hung from the rightmost stem above the serifs.
        const auto runs = runs_at(base.edges, bottom + 0.15 * xh_);
        const double right = runs.empty() ? foot.hi : runs.back().hi;
        p.dx = right - top.hi + slope_ * drop;
      }
    } else if (kind == kCommaBelow && hung) {
      // The comma hangs from its head: the slant carries it down to its top
      // quarter, not to its middle (a long slanted comma would go far left).
      const double head = mark.box.ymax - 0.25 * mark.height() + p.dy;
      p.dx = below_x(base, head, kind) - mark.mid();
    } else {
      // The cedilla as a whole (not its stem) and the dot under the middle.
      p.dx = below_x(base, y0 + drop, kind) - mark.mid();
    }
    return p;
  }

  // A further mark below, under the ink of the marks below placed already
  // (`prev`) with the gap a mark above keeps over another, centred as a
  // first one and moved along the slant.
  Placement stacked_below(const Shape& base, const OutlineBox& prev, const Shape& mark,
                          char32_t kind, bool hung) const {
    Placement p = below(base, mark, kind, hung);
    const double drawn_gap = std::max(0.0, -(mark.box.ymax + p.dy));
    const double gap = std::max(0.02 * m_.upm, kStackGap * drawn_gap);
    const double dy = prev.ymin - gap - mark.box.ymax;
    p.dx += slope_ * (dy - p.dy);
    p.dy = dy;
    return p;
  }

  Placement horn(const Shape& base, const Shape& mark) const {
    Placement p;
    if (tall(base)) p.dy = top_of(base) - xh_;
    p.dx = top_zone(base).hi - mark.box.xmin - 0.25 * mark.width() + slope_ * p.dy;
    return p;
  }

  // Right of the stem top, at the height it is drawn (the right quote
  // stands where it stands in text). Its left edge lies at its tail, low
  // in it: in a slanted drawing the stem's right edge is carried down the
  // slant from the top zone to a quarter up the mark, where it keeps the
  // gap from that edge.
  Placement vertical_caron(const Shape& base, const Shape& mark) const {
    Placement p;
    const double y = mark.box.ymin + kVerticalCaronEdge * mark.height();
    p.dx =
        top_zone(base).hi + slope_ * (y - (base.box.ymax - zone_ / 2)) + 0.06 * xh_ - mark.box.xmin;
    return p;
  }

  // Learned from real fonts (tools/measure_mark_placement.py): how far an
  // acute, grave or double acute attaches towards its lower end (over small
  // letters its lower end stands over the middle; over capitals, where real
  // fonts draw it flatter, three quarters of the way), how much of the
  // drawn gap a mark over a tall letter gives up, and how far under the
  // baseline a dot drawn above and the comma hang, in x-heights.
  static constexpr double kLowerEndWeight = 1.0;
  static constexpr double kLowerEndWeightTall = 0.75;
  static constexpr double kCapitalDrop = 0.35;
  static constexpr double kDotBelowGap = 0.16;
  static constexpr double kCommaBelowGap = 0.1;
  // An ear: rising less than this part of the x-height over it, narrower
  // than this part of the letter's width.
  static constexpr double kEarRise = 0.3;
  static constexpr double kEarWidth = 0.5;
  // Over small letters of a slanted drawing, how far a mark above moves
  // from the top zone's middle towards the middle of the base's ink box.
  static constexpr double kSlantedBoxWeight = 0.5;
  // Upright, the dot below goes under the body's middle band when that is
  // at least this part of the bottom zone's width.
  static constexpr double kBodyWidth = 0.75;
  // How far up the vertical caron its left edge is taken, in its heights.
  static constexpr double kVerticalCaronEdge = 0.25;
  // Stacking: how far a mark beside a circumflex rises up its height and
  // overlaps its end (in its own widths); how much of its drawn gap a mark
  // keeps above another.
  static constexpr double kBesideRise = 0.65;
  static constexpr double kBesideOverlap = 0.3;
  static constexpr double kStackGap = 0.35;
  // The line of the marks above: near the lowest of their middles (this
  // far up their order), once this many marks are drawn.
  static constexpr double kLineQuantile = 0.15;
  // A mark counts by its lower part as tall as this share of the marks are.
  static constexpr double kLineHeightQuantile = 0.75;
  static constexpr size_t kMarksForLine = 5;

 private:
  const FontMetrics& m_;
  double slope_ = 0;
  double xh_ = 500, cap_ = 700, zone_ = 100, near_ = 40;
};

int whole(double v) {
  return static_cast<int>(util::round_to_int(v));
}

// The slant of the drawing: x gained per unit of height along I (or l).
double measure_slope(const DrawnShapes& drawn, const opentype::CharacterMap& cmap) {
  for (char32_t c : {U'I', U'l'}) {
    auto it = cmap.find(c);
    if (it == cmap.end()) continue;
    auto d = drawn.find(it->second);
    if (d == drawn.end()) continue;
    Shape s = measure(d->second.outline);
    if (!s.valid || s.height() <= 0) continue;
    const double h = s.height();
    const Span lo = s.band_or_box(s.box.ymin + 0.1 * h, s.box.ymin + 0.2 * h);
    const Span hi = s.band_or_box(s.box.ymax - 0.2 * h, s.box.ymax - 0.1 * h);
    const double slope = (hi.mid() - lo.mid()) / (0.7 * h);  // the bands are 0.7 h apart
    return std::fabs(slope) < 0.05 ? 0.0 : slope;
  }
  return 0.0;
}

using MarkOffset = settings::MarkOffset;

Outline derive_dotless(const Outline& o, double x_height) {
  // Split into contours, keep those reaching below 85 % of the x-height.
  Outline kept;
  std::vector<Outline::Op> contour;
  bool dropped = false;
  auto flush = [&] {
    if (contour.empty()) return;
    Outline c;
    c.ops = contour;
    auto b = outline_box(c);
    if (b && b->ymin > 0.85 * x_height)
      dropped = true;
    else
      kept.ops.insert(kept.ops.end(), contour.begin(), contour.end());
    contour.clear();
  };
  for (const auto& op : o.ops) {
    if (op.verb == 'M') flush();
    contour.push_back(op);
    if (op.verb == 'Z' || op.verb == 'E') flush();
  }
  flush();
  if (!dropped || kept.empty()) return {};
  return kept;
}

std::string spacing_text(char32_t mark) {
  if (mark == kCommaBelow || mark == kTurnedCommaAbove) return ",";
  for (const auto& k : kMarkKinds)
    if (k.combining == mark) return util::encode_utf8(k.spacing ? k.spacing : k.combining);
  return util::encode_utf8(mark);
}

std::string recipe_text(const Recipe& r) {
  std::string s = util::encode_utf8(r.base);
  for (char32_t m : r.marks) s += " + " + spacing_text(m);
  return s;
}

}  // namespace

bool is_attachable_mark(char32_t cp) {
  return cp >= 0x0300 && cp <= 0x036F && !source_candidates(cp).empty() && cp != kTurnedCommaAbove;
}

std::map<char32_t, std::string> composable_letters(const std::vector<char32_t>& drawn_list) {
  const std::set<char32_t> drawn(drawn_list.begin(), drawn_list.end());
  std::map<char32_t, std::string> out;
  bool any_mark = false;
  for (char32_t c : drawn)
    if (svg_parser::mark_kind_of(c) || svg_parser::is_mark_variant(c)) any_mark = true;
  if (!any_mark) return out;
  auto has = [&](char32_t c) { return drawn.count(c) > 0; };
  for (char32_t cp = 0xC0; cp <= 0x1EFF; ++cp) {
    if (has(cp)) continue;
    auto r = recipe_of(cp);
    if (!r) continue;
    bool ok = has(r->base) || (is_dotted(r->base) && (has(U'\u0131') || has(U'\u0237')));
    for (char32_t m : r->marks) {
      bool found = false;
      for (char32_t s : source_candidates(m)) found = found || has(s);
      ok = ok && found;
    }
    if (ok) out[cp] = recipe_text(*r);
  }
  return out;
}

CompositionPlan plan_composition(const DrawnShapes& drawn, const opentype::CharacterMap& cmap,
                                 const FontMetrics& m, ZoneHeights heights,
                                 const settings::FontSettings& config) {
  CompositionPlan plan;
  bool any_mark = false;
  std::set<char32_t> drawn_cps;
  for (const auto& [name, d] : drawn) {
    drawn_cps.insert(d.cp);
    if (svg_parser::mark_kind_of(d.cp) || svg_parser::is_mark_variant(d.cp)) any_mark = true;
  }
  if (!any_mark) return plan;
  const auto& offsets = config.mark_offsets_used();

  // Shapes by glyph name, measured once.
  std::map<std::string, std::shared_ptr<const Outline>> outlines;
  std::map<std::string, Shape> shapes;
  auto add_shape = [&](const std::string& name, Outline o) {
    auto ptr = std::make_shared<const Outline>(std::move(o));
    outlines[name] = ptr;
    shapes[name] = measure(*ptr);
  };
  for (const auto& [name, d] : drawn)
    if (!d.outline.empty()) {
      add_shape(name, d.outline);
      shapes[name].capital = is_uppercase(d.cp);
    }
  auto glyph_of = [&](char32_t cp) -> std::optional<std::string> {
    auto it = cmap.find(cp);
    if (it == cmap.end() || it->second == "space" || !shapes.count(it->second)) return std::nullopt;
    if (!shapes.at(it->second).valid) return std::nullopt;
    return it->second;
  };
  auto drawn_glyph = [&](char32_t cp) -> std::optional<std::string> {
    if (!drawn_cps.count(cp)) return std::nullopt;
    auto name = glyph_name(cp);
    if (!shapes.count(name) || !shapes.at(name).valid) return std::nullopt;
    return name;
  };
  auto advance_of = [&](const std::string& name) {
    auto it = drawn.find(name);
    return it == drawn.end() ? 0 : it->second.advance;
  };

  Placer placer(m, heights, measure_slope(drawn, cmap));
  const double xh = placer.x_height();

  // Dotless i and j.
  std::map<char32_t, std::string> dotless;  // i, j -> glyph
  for (auto [dotted, target] : {std::pair<char32_t, char32_t>{U'i', U'\u0131'},
                                std::pair<char32_t, char32_t>{U'j', U'\u0237'}}) {
    if (auto own = drawn_glyph(target)) {
      dotless[dotted] = *own;
      continue;
    }
    const char32_t cyr = dotted == U'i' ? U'\u0456' : U'\u0458';
    for (char32_t from : {dotted, cyr}) {
      auto src = drawn_glyph(from);
      if (!src) continue;
      Outline o = derive_dotless(*outlines.at(*src), xh);
      if (o.empty()) continue;
      PlannedGlyph g;
      g.kind = PlannedGlyph::Kind::Dotless;
      g.cp = target;
      g.name = glyph_name(target);
      g.advance = advance_of(*src);
      g.base_glyph = *src;
      g.recipe = util::encode_utf8(from) + " without its dot";
      add_shape(g.name, o);
      g.own = outlines.at(g.name);
      dotless[dotted] = g.name;
      plan.glyphs.push_back(std::move(g));
      break;
    }
  }

  // Mark sources: combining mark -> the glyph drawn for it.
  std::map<char32_t, std::string> source;
  std::set<char32_t> hung;  // drawn on the baseline, hung below it
  for (char32_t mark = 0x0300; mark <= 0x036F; ++mark)
    for (char32_t c : source_candidates(mark))
      if (auto g = drawn_glyph(c)) {
        source[mark] = *g;
        if (mark == kCommaBelow || (mark == kDotBelow && c == U'\u02D9')) hung.insert(mark);
        break;
      }
  auto variant = [&](const char* word, svg_parser::MarkVariant v) -> std::optional<std::string> {
    for (size_t k = 0; k < svg_parser::kMarkKindCount; ++k)
      if (kMarkKinds[k].word == word) return drawn_glyph(svg_parser::mark_variant_code_point(k, v));
    return std::nullopt;
  };
  auto cap_variant = [&](char32_t mark) -> std::optional<std::string> {
    for (size_t k = 0; k < svg_parser::kMarkKindCount; ++k)
      if (kMarkKinds[k].combining == mark)
        return drawn_glyph(svg_parser::mark_variant_code_point(k, svg_parser::MarkVariant::Cap));
    return std::nullopt;
  };

  // Mark glyphs: the source moved so that its attachment point is at x 0.
  struct MarkGlyphInfo {
    std::string name;
    double attach_x = 0;
  };
  std::map<char32_t, MarkGlyphInfo> mark_glyphs;
  auto attach_x = [&](char32_t mark, const Shape& s) {
    if (is_below(mark)) return s.mid();
    return placer.above_anchor(s, mark);
  };
  for (const auto& [mark, src] : source) {
    if (mark == kTurnedCommaAbove) continue;
    const Shape& s = shapes.at(src);
    const int shift = -whole(attach_x(mark, s));
    PlannedGlyph g;
    g.kind = PlannedGlyph::Kind::Mark;
    g.cp = mark;
    g.name = glyph_name(mark);
    g.advance = 0;
    g.recipe = spacing_text(mark);
    if (src == g.name) {
      // Drawn as the combining character: its own outline, moved.
      Outline moved;
      for (auto op : outlines.at(src)->ops) {
        for (auto& p : op.p) p.x += shift;
        moved.ops.push_back(op);
      }
      g.replaces_drawn = true;
      add_shape(g.name, moved);
      g.own = outlines.at(g.name);
      source[mark] = g.name;
    } else {
      g.parts.push_back({src, outlines.at(src), shift, 0, false});
    }
    mark_glyphs[mark] = {g.name, static_cast<double>(-shift)};
    plan.glyphs.push_back(std::move(g));
  }

  // Marks above stand over small letters with their middles near one line,
  // which real fonts keep where their lower marks sit. A mark drawn higher
  // than the line (a stray height, or drawn over the capitals) comes down
  // to it; marks drawn lower (a macron, a dot) stay. A mark drawn taller
  // than most (than three quarters of them: a tall circumflex) counts by
  // the middle of its lower part as tall as they are: real fonts keep its
  // foot where the others' feet are, its middle higher. Too few marks tell
  // no line.
  std::map<char32_t, double> lift;
  {
    std::vector<double> heights;
    for (const auto& [mark, src] : source)
      if (is_above(mark)) heights.push_back(shapes.at(src).height());
    std::sort(heights.begin(), heights.end());
    const double most = heights.empty()
                            ? 0.0
                            : heights[static_cast<size_t>(Placer::kLineHeightQuantile *
                                                          static_cast<double>(heights.size() - 1))];
    std::vector<std::pair<char32_t, double>> mids;
    for (const auto& [mark, src] : source)
      if (is_above(mark)) {
        const Shape& s = shapes.at(src);
        mids.emplace_back(mark, s.box.ymin + 0.5 * std::min(s.height(), most));
      }
    if (mids.size() >= Placer::kMarksForLine) {
      std::vector<double> ys;
      for (const auto& [mark, y] : mids) ys.push_back(y);
      std::sort(ys.begin(), ys.end());
      const double at = Placer::kLineQuantile * static_cast<double>(ys.size() - 1);
      const size_t i = static_cast<size_t>(at);
      const double line = ys[i] + (at - static_cast<double>(i)) * (ys[i + 1] - ys[i]);
      for (const auto& [mark, y] : mids)
        if (y > line) lift[mark] = line - y;
    }
  }
  auto lift_of = [&](char32_t mark) {
    auto it = lift.find(mark);
    return it == lift.end() ? 0.0 : it->second;
  };

  // One mark on a base, as a composed letter and as an anchor place it:
  // the shift of the mark's outline.
  auto place_single = [&](const Shape& base, char32_t mark, const Shape& ms,
                          bool cap_form) -> Placement {
    if (mark == kHorn) return placer.horn(base, ms);
    if (is_below(mark)) return placer.below(base, ms, mark, hung.count(mark) > 0);
    const double up = cap_form ? 0.0 : lift_of(mark);
    Placement p = placer.above(base, raised(ms, up), mark, cap_form);
    p.dy += up;
    return p;
  };

  // What a letter with marks of its own holds up to further marks: the
  // letter it is built on and the ink of its marks above and below.
  struct MarkedLetter {
    Shape base;
    std::optional<OutlineBox> above, below;
    char32_t top_mark = 0;  // the last mark above
  };
  std::map<std::string, MarkedLetter> marked;

  // Composed letters.
  const std::set<char32_t> vertical_caron = {U'\u010F', U'\u013E', U'\u0165', U'\u013D'};
  for (char32_t cp = 0xC0; cp <= 0x1EFF; ++cp) {
    if (drawn_cps.count(cp)) continue;
    auto r = recipe_of(cp);
    if (!r) continue;
    bool above_any = false;
    for (char32_t mk : r->marks) above_any = above_any || (!is_below(mk) && mk != kHorn);
    std::optional<std::string> base_glyph;
    if (is_dotted(r->base) && above_any) {
      const char32_t latin = (r->base == U'i' || r->base == U'\u0456') ? U'i' : U'j';
      if (dotless.count(latin)) base_glyph = dotless.at(latin);
    } else {
      base_glyph = glyph_of(r->base);
    }
    if (!base_glyph) continue;
    bool ok = true;
    for (char32_t mk : r->marks) ok = ok && source.count(mk);
    if (!ok) continue;
    const Shape& base = shapes.at(*base_glyph);
    const bool upper = is_uppercase(cp);
    PlannedGlyph g;
    g.kind = PlannedGlyph::Kind::Composed;
    g.cp = cp;
    g.name = glyph_name(cp);
    g.advance = advance_of(*base_glyph);
    g.base_glyph = *base_glyph;
    g.recipe = recipe_text(*r);
    g.parts.push_back({*base_glyph, outlines.at(*base_glyph), 0, 0, false});
    MarkOffset extra;
    if (auto it = offsets.find(util::encode_utf8(cp)); it != offsets.end()) extra = it->second;
    // The previous mark above (as raised onto the line), for stacking.
    std::optional<std::pair<Shape, Placement>> prev_above;
    char32_t prev_mark = 0;
    MarkedLetter ink{base, std::nullopt, std::nullopt, 0};
    auto note = [&](char32_t mk, const OutlineBox& box) {
      if (is_below(mk)) {
        ink.below = joined(ink.below, box);
      } else if (is_above(mk) || mk == kTurnedCommaAbove) {
        ink.above = joined(ink.above, box);
        ink.top_mark = mk;
      }
    };
    for (char32_t mk : r->marks) {
      std::string src = source.at(mk);
      bool turned = false, cap_form = false;
      Placement p;
      if (mk == kCaron && vertical_caron.count(cp)) {
        auto alt = variant("caron", svg_parser::MarkVariant::Alt);
        if (!alt) alt = drawn_glyph(kRightQuote);
        if (alt) {
          src = *alt;
          p = placer.vertical_caron(base, shapes.at(src));
          g.parts.push_back(
              {src, outlines.at(src), whole(p.dx) + extra.x, whole(p.dy) + extra.y, false});
          continue;
        }
      }
      if (mk == kTurnedCommaAbove) {
        turned = true;
        Shape ts = measure(*outlines.at(src), true);
        const double gap = 0.15 * xh;
        p.dy = xh + gap - ts.box.ymin;
        // Centred as a mark above whose middle stood at its foot: along
        // the slant and over an upright letter's body like the others.
        p.dx = placer.above_x(base, ts.box.ymin + p.dy) - ts.mid();
        g.parts.push_back(
            {src, outlines.at(src), whole(p.dx) + extra.x, whole(p.dy) + extra.y, true});
        if (ts.valid) note(mk, moved(ts.box, whole(p.dx) + extra.x, whole(p.dy) + extra.y));
        continue;
      }
      if (!is_below(mk) && mk != kHorn && upper && placer.tall(base) && !prev_above) {
        if (auto cv = cap_variant(mk)) src = *cv, cap_form = true;
      }
      const Shape& ms = shapes.at(src);
      if (is_above(mk) && prev_above) {
        const double up = lift_of(mk);
        p = placer.stacked(base, prev_above->first, prev_above->second, prev_mark == 0x0302,
                           raised(ms, up), mk);
        p.dy += up;
      } else {
        p = place_single(base, mk, ms, cap_form);
      }
      if (is_above(mk)) {
        const double up = cap_form ? 0.0 : lift_of(mk);
        prev_above = {raised(ms, up), Placement{p.dx, p.dy - up}};
        prev_mark = mk;
      }
      g.parts.push_back(
          {src, outlines.at(src), whole(p.dx) + extra.x, whole(p.dy) + extra.y, turned});
      note(mk, moved(ms.box, whole(p.dx) + extra.x, whole(p.dy) + extra.y));
    }
    marked[g.name] = std::move(ink);
    plan.glyphs.push_back(std::move(g));
  }
  // Accented letters the sheets draw, on a letter they draw: the marks are
  // the contours above the letter's top (below its bottom), or, when the
  // marks touch the letter, the ink there.
  for (const auto& [name, d] : drawn) {
    if (!shapes.count(name) || !shapes.at(name).valid) continue;
    auto r = recipe_of(d.cp);
    if (!r) continue;
    bool above_any = false, below_any = false;
    for (char32_t mk : r->marks) {
      above_any = above_any || is_above(mk) || mk == kTurnedCommaAbove;
      below_any = below_any || is_below(mk);
    }
    std::optional<std::string> on;
    if (is_dotted(r->base) && above_any) {
      const char32_t latin = (r->base == U'i' || r->base == U'\u0456') ? U'i' : U'j';
      if (dotless.count(latin)) on = dotless.at(latin);
    } else {
      on = glyph_of(r->base);
    }
    if (!on) continue;
    const Shape& own = shapes.at(name);
    const OutlineBox letter = shapes.at(*on).box;
    const auto body = band(own.edges, letter.ymin, letter.ymax);
    if (!body) continue;
    MarkedLetter ink{own, std::nullopt, std::nullopt, 0};
    for (char32_t mk : r->marks)
      if (is_above(mk) || mk == kTurnedCommaAbove) ink.top_mark = mk;
    ink.base.box = OutlineBox{body->lo, letter.ymin, body->hi, letter.ymax};
    const double near = 0.02 * m.upm;
    for (const auto& b : contour_boxes(*outlines.at(name))) {
      if (above_any && b.ymin >= letter.ymax - near / 2) ink.above = joined(ink.above, b);
      if (below_any && b.ymax <= letter.ymin + near / 2) ink.below = joined(ink.below, b);
    }
    if (above_any && !ink.above && own.box.ymax > letter.ymax + near)
      if (auto a = band(own.edges, letter.ymax + near, own.box.ymax))
        ink.above = OutlineBox{a->lo, letter.ymax, a->hi, own.box.ymax};
    if (below_any && !ink.below && own.box.ymin < letter.ymin - near)
      if (auto b = band(own.edges, own.box.ymin, letter.ymin - near))
        ink.below = OutlineBox{b->lo, own.box.ymin, b->hi, letter.ymin};
    if (ink.above || ink.below) marked[name] = std::move(ink);
  }

  // Dotless letters first, then composed letters, then marks.
  std::stable_sort(plan.glyphs.begin(), plan.glyphs.end(), [](const auto& a, const auto& b) {
    auto rank = [](const PlannedGlyph& g) {
      return g.kind == PlannedGlyph::Kind::Dotless    ? 0
             : g.kind == PlannedGlyph::Kind::Composed ? 1
                                                      : 2;
    };
    return rank(a) < rank(b);
  });

  // Anchors: every drawn letter, dotless letter and composed letter for
  // every mark glyph. Over a letter with marks of its own a mark stacks on
  // them as it would on the last of them (under its marks below).
  if (!mark_glyphs.empty()) {
    std::set<std::string> bases;
    for (const auto& [name, d] : drawn)
      if (is_letter(d.cp) && shapes.count(name) && shapes.at(name).valid) bases.insert(name);
    for (const auto& [latin, name] : dotless) bases.insert(name);
    for (const auto& [name, ink] : marked) bases.insert(name);
    for (const auto& [mark, info] : mark_glyphs) plan.marks.marks.push_back(info.name);
    auto place_on = [&](const std::string& b, char32_t mark, const Shape& ms) {
      auto it = marked.find(b);
      if (it == marked.end()) return place_single(shapes.at(b), mark, ms, false);
      const MarkedLetter& letter = it->second;
      if (is_above(mark) && letter.above) {
        Shape under;
        under.box = *letter.above;
        under.valid = true;
        const double up = lift_of(mark);
        Placement p = placer.stacked(letter.base, under, Placement{}, letter.top_mark == 0x0302,
                                     raised(ms, up), mark);
        p.dy += up;
        return p;
      }
      if (is_below(mark) && letter.below)
        return placer.stacked_below(letter.base, *letter.below, ms, mark, hung.count(mark) > 0);
      return place_single(letter.base, mark, ms, false);
    };
    for (const auto& b : bases) {
      auto& row = plan.marks.bases[b];
      for (const auto& [mark, info] : mark_glyphs) {
        const std::string& src = source.at(mark);
        const Shape& ms = shapes.at(src);
        // A mark drawn as the combining character was moved already.
        const double moved = src == info.name ? info.attach_x : 0.0;
        const Placement p = place_on(b, mark, ms);
        row[info.name] = {whole(p.dx - moved + info.attach_x), whole(p.dy)};
      }
    }

    // Mark to mark: a mark above after another mark above stacks on it as
    // in the composed letters, measured over a small letter (a box the
    // x-height square, whose zones are its width).
    Shape small;
    small.box = OutlineBox{0, 0, xh, xh};
    small.valid = true;
    std::vector<char32_t> above_marks;
    for (const auto& [mark, info] : mark_glyphs)
      if (is_above(mark)) above_marks.push_back(mark);
    // Where a mark glyph's origin lands for a placement of its source.
    auto origin = [&](char32_t mark, const Placement& p) {
      const auto& info = mark_glyphs.at(mark);
      const double moved = source.at(mark) == info.name ? info.attach_x : 0.0;
      return std::pair<double, double>{p.dx - moved + info.attach_x, p.dy};
    };
    for (char32_t carrier : above_marks) {
      const Shape& cs = shapes.at(source.at(carrier));
      const Placement pc = place_single(small, carrier, cs, false);
      const double up_c = lift_of(carrier);
      const auto oc = origin(carrier, pc);
      auto& row = plan.marks.stacks[mark_glyphs.at(carrier).name];
      for (char32_t follower : above_marks) {
        const double up_f = lift_of(follower);
        Placement pf = placer.stacked(small, raised(cs, up_c), Placement{pc.dx, pc.dy - up_c},
                                      carrier == 0x0302,
                                      raised(shapes.at(source.at(follower)), up_f), follower);
        pf.dy += up_f;
        const auto of = origin(follower, pf);
        row[mark_glyphs.at(follower).name] = {whole(of.first - oc.first),
                                              whole(of.second - oc.second)};
      }
    }
  }
  return plan;
}

}  // namespace font_builder
