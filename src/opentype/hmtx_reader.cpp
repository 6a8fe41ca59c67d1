#include "opentype/table_reader.h"
#include "opentype/table_readers.h"

#include <algorithm>

namespace opentype {

std::vector<int> read_advance_widths(std::span<const uint8_t> hhea, std::span<const uint8_t> hmtx,
                                     int num_glyphs) {
  const uint16_t long_metrics = TableReader(hhea, "hhea").u16(34);
  const TableReader t(hmtx, "hmtx");
  std::vector<int> out(static_cast<size_t>(std::max(num_glyphs, 0)), 0);
  int last = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < long_metrics) last = t.u16(4 * i);
    out[i] = last;
  }
  // The long metrics are all there even when the font has fewer glyphs.
  if (long_metrics > 0) t.bytes(0, 4 * size_t{long_metrics});
  return out;
}

}  // namespace opentype
