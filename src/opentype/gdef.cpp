/*
 * Writes a GDEF header and, directly behind it, the glyph class definition that
 * serialize_class_def produces.
 */
#include "opentype/gdef.h"

#include "opentype/byte_writer.h"
#include "opentype/gpos.h"

namespace opentype {

std::vector<uint8_t> serialize_gdef(const GdefTable& gdef) {
  std::map<uint16_t, uint16_t> classes;
  for (auto [glyph, cls] : gdef.classes) classes[glyph] = static_cast<uint16_t>(cls);
  ByteWriter w;
  w.u16(1, "GDEF majorVersion");
  w.u16(0, "GDEF minorVersion");
  // Six 16-bit fields make 12 bytes, so another header field would move this offset.
  w.u16(12, "GDEF glyphClassDefOffset");  // the class definition follows the header
  w.u16(0, "GDEF attachListOffset");
  w.u16(0, "GDEF ligCaretListOffset");
  w.u16(0, "GDEF markAttachClassDefOffset");
  w.bytes(serialize_class_def(classes));
  return w.take();
}

}  // namespace opentype
