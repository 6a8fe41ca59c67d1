#include "font_app/svg_parser/rows.h"

#include <algorithm>
#include <cmath>

namespace svg_parser {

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

std::vector<double> detect_baselines(const GlyphCollection& glyphs, int max_rows) {
  std::vector<double> bottoms;
  bottoms.reserve(glyphs.size());
  for (const GlyphInfo& g : glyphs) bottoms.push_back(g.bbox[3]);
  std::sort(bottoms.begin(), bottoms.end());

  if (bottoms.empty()) return {0.0};
  if (bottoms.size() == 1) return {bottoms[0]};
  const double range = bottoms.back() - bottoms.front();
  if (range < 1) return {bottoms.back()};

  // Cut after each significant gap, top of the page first, using at most
  // max_rows - 1 of them; later ones leave their rows in the last cluster.
  const size_t max_cuts = static_cast<size_t>(std::max(max_rows, 1) - 1);
  std::vector<size_t> cuts;  // index of the first bottom of each later cluster
  for (size_t i = 0; i + 1 < bottoms.size() && cuts.size() < max_cuts; ++i) {
    const double gap = bottoms[i + 1] - bottoms[i];
    if (gap / range > THRESHOLD) cuts.push_back(i + 1);
  }
  if (cuts.empty()) return {_percentile(bottoms, 90)};

  std::vector<double> baselines;
  baselines.reserve(cuts.size() + 1);
  size_t begin = 0;
  cuts.push_back(bottoms.size());
  for (size_t end : cuts) {
    baselines.push_back(
        _percentile(std::vector<double>(bottoms.begin() + static_cast<ptrdiff_t>(begin),
                                        bottoms.begin() + static_cast<ptrdiff_t>(end)),
                    90));
    begin = end;
  }
  return baselines;
}

void assign_rows(GlyphCollection& glyphs, const std::vector<double>& baselines) {
  if (baselines.empty()) return;
  for (GlyphInfo& g : glyphs) {
    size_t best = 0;
    if (baselines.size() > 1) {
      const double bottom = g.bbox[3];
      double best_distance = std::fabs(bottom - baselines[0]);
      for (size_t i = 1; i < baselines.size(); ++i) {
        const double distance = std::fabs(bottom - baselines[i]);
        if (distance < best_distance) {
          best_distance = distance;
          best = i;
        }
      }
    }
    g.row = static_cast<int>(best);
    g.row_baseline = baselines[best];
  }
}

}  // namespace svg_parser
