#include "font_app/svg_parser/rows.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "font_app/svg_parser/stance.h"

namespace svg_parser {

namespace {

// Neighbouring standing glyphs (sorted by bottom) further apart than this
// share of the typical glyph height are in different rows. Within a row the
// bottoms differ by the overshoot of round letters (a few percent); rows lie
// at least a line apart.
constexpr double kRowGapShare = 0.5;
// Flat bottoms within this share of the typical height count as one level.
constexpr double kLevelShare = 0.01;
// A glyph further than this share of the cap height from where its kind sits
// in every row starts a row of its own.
constexpr double kStrayShare = 0.5;
// A row whose baseline rests on at least this many flat bottoms at one level
// is sure of it; the others may snap to the rows' common pitch.
constexpr size_t kSureFlats = 3;
// How far (share of the cap height) a row's own baseline may lie from the
// pitch of the sure rows and still snap to it.
constexpr double kSnapShare = 0.07;
// Sure rows share a pitch when each distance between them is a whole number
// of pitches within this share of the cap height.
constexpr double kPitchShare = 0.005;

struct Item {
  GlyphInfo* glyph;
  Stance stance;
  double top;
  double bottom;
  int row = -1;
  double center() const { return (top + bottom) / 2; }
};

struct RowWork {
  std::vector<size_t> items;  // indexes into the item list, in sheet order once sorted
  double baseline = 0.0;
  bool has_level = false;  // baseline known from flat bottoms (or, later, round ones)
  bool sure = false;       // the baseline rests on several flat bottoms at one level
  bool uncertain = false;
};

double median(std::vector<double> values) {
  return _percentile(std::move(values), 50);
}

bool stands(Stance s) {
  return s == Stance::Flat || s == Stance::Round;
}

// The level where most of `bottoms` coincide: of all windows `tolerance`
// tall, the one holding the most bottoms (the lowest on a tie), and the
// median of the bottoms in it. `count` receives how many bottoms it holds.
double common_level(std::vector<double> bottoms, double tolerance, size_t* count = nullptr) {
  std::sort(bottoms.begin(), bottoms.end());
  size_t best_begin = 0, best_count = 0;
  for (size_t i = 0; i < bottoms.size(); ++i) {
    const size_t end =
        static_cast<size_t>(std::upper_bound(bottoms.begin() + static_cast<ptrdiff_t>(i),
                                             bottoms.end(), bottoms[i] + tolerance) -
                            bottoms.begin());
    if (end - i >= best_count) {
      best_count = end - i;
      best_begin = i;
    }
  }
  if (count) *count = best_count;
  return median(
      std::vector<double>(bottoms.begin() + static_cast<ptrdiff_t>(best_begin),
                          bottoms.begin() + static_cast<ptrdiff_t>(best_begin + best_count)));
}

// The gap designers leave between an accent mark and the letter under it,
// as a share of the x-height: what the marks of common fonts show at their
// median (PT Sans 0.14, Liberation Sans 0.13, Liberation Serif 0.19).
constexpr double kMarkGapShare = 0.15;

// Where the centre of a glyph of this stance normally lies relative to the
// baseline `b`, for cap height `cap` and x-height `xh` (y grows downwards).
std::pair<double, double> expected_centre(Stance s, double b, double cap, double xh) {
  switch (s) {
    case Stance::Above:
      return {b - 1.7 * xh, b - 0.95 * xh};
    case Stance::AboveCap:
      return {b - cap - 0.7 * xh, b - cap + 0.05 * xh};
    case Stance::Descends:
      return {b - 0.55 * cap, b + 0.1 * cap};
    case Stance::High:
      return {b - 1.15 * cap, b - 0.5 * cap};
    case Stance::Middle:
      return {b - 0.7 * cap, b - 0.1 * cap};
    case Stance::Low:
      return {b - 0.05 * cap, b + 0.45 * cap};
    default:
      return {b - 1.1 * cap, b + 0.15 * cap};
  }
}

double distance_to(double v, std::pair<double, double> range) {
  if (v < range.first) return range.first - v;
  if (v > range.second) return v - range.second;
  return 0.0;
}

bool is_small_letter(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LL;
}

// A baseline guessed from one glyph that does not stand on it.
double guessed_baseline(const Item& it, double cap, double x_height) {
  switch (it.stance) {
    case Stance::Descends:
      return it.top + (is_small_letter(it.glyph->unicode_val) ? x_height : cap);
    case Stance::High:
      return it.top + cap;
    case Stance::Middle:
      return it.center() + x_height / 2;
    case Stance::Low:
      return it.top;
    case Stance::Above:
      return it.bottom + (1 + kMarkGapShare) * x_height;
    case Stance::AboveCap:
      return it.bottom + cap + kMarkGapShare * x_height;
    default:
      return it.bottom;
  }
}

}  // namespace

double _percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t last = values.size() - 1;
  const double pos = static_cast<double>(last) * p / 100;
  // Clamped so that a percentile outside 0..100 stays within the values.
  const double lo_d = std::clamp(std::trunc(pos), 0.0, static_cast<double>(last));
  const size_t lo = static_cast<size_t>(lo_d);
  const size_t hi = std::min(lo + 1, last);
  return values[lo] + (values[hi] - values[lo]) * (pos - lo_d);
}

std::vector<SheetRow> find_rows(GlyphCollection& sheet) {
  std::vector<Item> items;
  items.reserve(sheet.size());
  for (GlyphInfo& g : sheet) items.push_back({&g, stance_of(g.unicode_val), g.bbox[1], g.bbox[3]});
  if (items.empty()) return {};

  // 1. The glyphs that stand on a baseline. A sheet without any known
  // letter or digit groups all its glyphs by their bottoms instead.
  std::vector<size_t> standing;
  for (size_t i = 0; i < items.size(); ++i)
    if (stands(items[i].stance)) standing.push_back(i);
  const bool by_character = !standing.empty();
  if (!by_character)
    for (size_t i = 0; i < items.size(); ++i) standing.push_back(i);

  std::vector<double> heights;
  for (size_t i : standing) heights.push_back(items[i].bottom - items[i].top);
  double typical = _percentile(heights, 75);
  if (!(typical > 0)) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Item& it : items) lo = std::min(lo, it.top), hi = std::max(hi, it.bottom);
    typical = hi - lo > 0 ? (hi - lo) / 10 : 1.0;
  }

  // 2. Rows of standing glyphs: cut where neighbouring bottoms lie far apart.
  std::sort(standing.begin(), standing.end(), [&](size_t a, size_t b) {
    return items[a].bottom < items[b].bottom || (items[a].bottom == items[b].bottom && a < b);
  });
  std::vector<RowWork> rows;
  for (size_t k = 0; k < standing.size(); ++k) {
    const size_t i = standing[k];
    if (k == 0 || items[i].bottom - items[standing[k - 1]].bottom > kRowGapShare * typical)
      rows.emplace_back();
    rows.back().items.push_back(i);
    items[i].row = static_cast<int>(rows.size() - 1);
  }

  // 3. Baselines from flat bottoms; the overshoot of round bottoms below
  // them, learned where a row has both, places rows of round glyphs alone.
  const double tolerance = kLevelShare * typical;
  std::vector<double> overshoots;
  for (RowWork& r : rows) {
    std::vector<double> flat, round;
    for (size_t i : r.items)
      (items[i].stance == Stance::Flat || !by_character ? flat : round).push_back(items[i].bottom);
    if (!flat.empty()) {
      size_t level_count = 0;
      r.baseline = common_level(flat, tolerance, &level_count);
      r.has_level = true;
      r.sure = by_character && level_count >= kSureFlats;
      if (!round.empty()) overshoots.push_back((median(round) - r.baseline) / typical);
    }
  }
  const bool overshoot_known = !overshoots.empty();
  const double overshoot = overshoot_known ? std::clamp(median(overshoots), 0.0, 0.05) : 0.0;
  for (RowWork& r : rows) {
    if (r.has_level) continue;
    std::vector<double> round;
    for (size_t i : r.items) round.push_back(items[i].bottom);
    r.baseline = median(round) - overshoot * typical;
    r.has_level = true;
    r.uncertain = !overshoot_known;
  }

  // The sheet's cap height and x-height as drawn, for placing the rest.
  std::vector<double> caps, xs;
  for (const RowWork& r : rows)
    for (size_t i : r.items) {
      const char32_t c = items[i].glyph->unicode_val;
      if (is_flat_topped_capital(c)) caps.push_back(r.baseline - items[i].top);
      if (is_x_height_letter(c)) xs.push_back(r.baseline - items[i].top);
    }
  const double cap = !caps.empty() && median(caps) > 0 ? median(caps) : typical;
  const double x_height = !xs.empty() && median(xs) > 0 ? median(xs) : 0.7 * cap;

  // 4. Every other glyph joins the row where its kind sits where it should;
  // glyphs that fit no row are kept apart.
  std::vector<size_t> strays;
  const size_t standing_rows = rows.size();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].row >= 0) continue;
    double best = std::numeric_limits<double>::infinity(), best_tie = best;
    int best_row = -1;
    for (size_t r = 0; r < standing_rows; ++r) {
      const auto range = expected_centre(items[i].stance, rows[r].baseline, cap, x_height);
      const double d = distance_to(items[i].center(), range);
      const double tie = std::fabs(items[i].center() - (range.first + range.second) / 2);
      if (d < best || (d == best && tie < best_tie)) {
        best = d;
        best_tie = tie;
        best_row = static_cast<int>(r);
      }
    }
    if (best_row >= 0 && best <= kStrayShare * cap) {
      items[i].row = best_row;
      rows[static_cast<size_t>(best_row)].items.push_back(i);
    } else {
      strays.push_back(i);
    }
  }

  // 5. Rows of strays (descenders or marks alone): each glyph guesses its
  // baseline from its shape, and glyphs whose guesses lie close form one
  // row (marks above and a cedilla under one baseline do not overlap, yet
  // share it), its baseline the median guess.
  std::vector<std::pair<double, size_t>> guesses;
  for (size_t i : strays) guesses.push_back({guessed_baseline(items[i], cap, x_height), i});
  std::sort(guesses.begin(), guesses.end());
  for (size_t k = 0; k < guesses.size(); ++k) {
    if (k == 0 || guesses[k].first - guesses[k - 1].first > kRowGapShare * cap) {
      rows.emplace_back();
      rows.back().uncertain = true;
    }
    rows.back().items.push_back(guesses[k].second);
    items[guesses[k].second].row = static_cast<int>(rows.size() - 1);
  }
  for (size_t r = standing_rows; r < rows.size(); ++r) {
    std::vector<double> row_guesses;
    for (size_t i : rows[r].items) row_guesses.push_back(guessed_baseline(items[i], cap, x_height));
    rows[r].baseline = median(row_guesses);
  }

  // 6. Designers space rows evenly. When the sure rows share one pitch, a
  // row that had little to go on and lies near a place of that pitch takes
  // it: punctuation, symbols or a few descenders alone say less about the
  // baseline than the grid the designer drew on.
  std::vector<double> sure;
  for (const RowWork& r : rows)
    if (r.sure) sure.push_back(r.baseline);
  std::sort(sure.begin(), sure.end());
  if (sure.size() >= 2) {
    double pitch = std::numeric_limits<double>::infinity();
    for (size_t k = 1; k < sure.size(); ++k) pitch = std::min(pitch, sure[k] - sure[k - 1]);
    bool shared = pitch > cap;
    for (size_t k = 1; shared && k < sure.size(); ++k) {
      const double steps = (sure[k] - sure[0]) / pitch;
      shared =
          std::fabs(steps - std::round(steps)) * pitch <= kPitchShare * cap * std::round(steps);
    }
    if (shared) {
      // The pitch as the mean over the whole span of the sure rows.
      pitch = (sure.back() - sure.front()) / std::round((sure.back() - sure.front()) / pitch);
      for (RowWork& r : rows) {
        if (r.sure) continue;
        const double place = sure.front() + std::round((r.baseline - sure.front()) / pitch) * pitch;
        if (std::fabs(place - r.baseline) <= kSnapShare * cap) r.baseline = place;
      }
    }
  }

  // 7. Rows from the top of the sheet down; glyphs in sheet order.
  std::vector<size_t> order(rows.size());
  for (size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return rows[a].baseline < rows[b].baseline; });
  std::vector<int> number(rows.size());
  for (size_t k = 0; k < order.size(); ++k) number[order[k]] = static_cast<int>(k);

  std::vector<SheetRow> result(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    SheetRow& out = result[static_cast<size_t>(number[r])];
    out.row = number[r];
    out.found_baseline = out.baseline = rows[r].baseline;
    out.uncertain = rows[r].uncertain || rows[r].items.size() < 2;
    out.top = std::numeric_limits<double>::infinity();
    out.bottom = -std::numeric_limits<double>::infinity();
  }
  for (const Item& it : items) {
    SheetRow& out = result[static_cast<size_t>(number[static_cast<size_t>(it.row)])];
    it.glyph->row = out.row;
    it.glyph->row_baseline = out.baseline;
    out.top = std::min(out.top, it.top);
    out.bottom = std::max(out.bottom, it.bottom);
    out.chars += it.glyph->char_;
  }
  return result;
}

}  // namespace svg_parser
