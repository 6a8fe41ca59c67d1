#include "opentype/hhea.h"

#include "opentype/byte_writer.h"

namespace opentype {

std::vector<uint8_t> serialize_hhea(const HheaTable& h) {
  ByteWriter w;
  w.u16(1, "hhea majorVersion");
  w.u16(0, "hhea minorVersion");
  w.i16(h.ascender, "hhea ascender");
  w.i16(h.descender, "hhea descender");
  w.i16(h.lineGap, "hhea lineGap");
  w.u16(h.advanceWidthMax, "hhea advanceWidthMax");
  w.i16(h.minLeftSideBearing, "hhea minLeftSideBearing");
  w.i16(h.minRightSideBearing, "hhea minRightSideBearing");
  w.i16(h.xMaxExtent, "hhea xMaxExtent");
  w.i16(h.caretSlopeRise, "hhea caretSlopeRise");
  w.i16(h.caretSlopeRun, "hhea caretSlopeRun");
  w.i16(h.caretOffset, "hhea caretOffset");
  w.zeros(8);  // reserved
  w.i16(0, "hhea metricDataFormat");
  w.u16(h.numberOfHMetrics, "hhea numberOfHMetrics");
  return w.take();
}

}  // namespace opentype
