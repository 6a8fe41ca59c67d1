#include "opentype/maxp.h"

#include "opentype/byte_writer.h"

namespace opentype {

std::vector<uint8_t> serialize_maxp(const MaxpTable& m) {
  ByteWriter w;
  w.u32(m.version10 ? 0x00010000 : 0x00005000, "maxp version");
  w.u16(m.numGlyphs, "maxp numGlyphs");
  if (!m.version10) return w.take();
  w.u16(m.maxPoints, "maxp maxPoints");
  w.u16(m.maxContours, "maxp maxContours");
  w.u16(m.maxCompositePoints, "maxp maxCompositePoints");
  w.u16(m.maxCompositeContours, "maxp maxCompositeContours");
  w.u16(m.maxZones, "maxp maxZones");
  w.u16(m.maxTwilightPoints, "maxp maxTwilightPoints");
  w.u16(m.maxStorage, "maxp maxStorage");
  w.u16(m.maxFunctionDefs, "maxp maxFunctionDefs");
  w.u16(m.maxInstructionDefs, "maxp maxInstructionDefs");
  w.u16(m.maxStackElements, "maxp maxStackElements");
  w.u16(m.maxSizeOfInstructions, "maxp maxSizeOfInstructions");
  w.u16(m.maxComponentElements, "maxp maxComponentElements");
  w.u16(m.maxComponentDepth, "maxp maxComponentDepth");
  return w.take();
}

}  // namespace opentype
