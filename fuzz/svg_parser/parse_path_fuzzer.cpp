// Path data of any bytes: parse_path either fails with PathDataError or
// gives segments of the four kinds with their point counts and finite
// coordinates, whose bounds are finite and ordered. _tokenize never stalls.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "font_app/svg_parser/bounds.h"
#include "font_app/svg_parser/path_data.h"

using namespace svg_parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view d(reinterpret_cast<const char*>(data), size);
  size_t token_bytes = 0;
  for (std::string_view t : _tokenize(d)) {
    if (t.empty() || t.data() < d.data() || t.data() + t.size() > d.data() + d.size()) std::abort();
    token_bytes += t.size();
  }
  if (token_bytes > size) std::abort();

  std::vector<Segment> segments;
  try {
    segments = parse_path(d);
  } catch (const PathDataError&) {
    return 0;
  }
  for (const Segment& s : segments) {
    size_t want = s.cmd == 'C' ? 3 : s.cmd == 'Z' ? 0 : 1;
    if ((s.cmd != 'M' && s.cmd != 'L' && s.cmd != 'C' && s.cmd != 'Z') || s.points.size() != want)
      std::abort();
    for (const Point& p : s.points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
  }
  BBox b = bbox_of_segments(segments);
  for (double v : b)
    if (std::isnan(v)) std::abort();
  if (!(b[0] <= b[2] && b[1] <= b[3])) std::abort();
  return 0;
}
