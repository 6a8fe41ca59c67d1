#include "opentype/hmtx.h"

#include "opentype/byte_writer.h"

namespace opentype {

HmtxResult serialize_hmtx(const HmtxTable& hmtx) {
  const auto& m = hmtx.metrics;
  size_t count = m.size();
  while (count > 1 && m[count - 1].advanceWidth == m[count - 2].advanceWidth) --count;
  ByteWriter w;
  w.reserve(count * 4 + (m.size() - count) * 2);
  for (size_t i = 0; i < count; ++i) {
    w.u16(m[i].advanceWidth, "advance width");
    w.i16(m[i].lsb, "left side bearing");
  }
  for (size_t i = count; i < m.size(); ++i) w.i16(m[i].lsb, "left side bearing");
  HmtxResult r;
  r.numberOfHMetrics = static_cast<int>(count);
  r.data = w.take();
  return r;
}

}  // namespace opentype
