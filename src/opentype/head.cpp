#include "opentype/head.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "opentype/byte_writer.h"

namespace opentype {

int64_t longdatetime_from_unix(int64_t unixSeconds) {
  // 66 years, 17 of them leap years, lie between 1904 and 1970.
  return unixSeconds + int64_t{(66 * 365 + 17)} * 86400;
}

int32_t font_revision_from_version(const std::string& version) {
  size_t i = 0;
  const std::string prefix = "version";
  if (version.size() >= prefix.size()) {
    bool match = true;
    for (size_t k = 0; k < prefix.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(version[k])) != prefix[k]) match = false;
    if (match) i = prefix.size();
  }
  while (i < version.size() && version[i] == ' ') ++i;
  size_t end = i;
  while (end < version.size() && std::isdigit(static_cast<unsigned char>(version[end]))) ++end;
  if (end == i) return 0x00010000;
  if (end < version.size() && version[end] == '.') {
    ++end;
    while (end < version.size() && std::isdigit(static_cast<unsigned char>(version[end]))) ++end;
  }
  const double value = std::strtod(version.substr(i, end - i).c_str(), nullptr);
  const double fixed = std::nearbyint(value * 65536.0);
  if (!(fixed >= 0 && fixed <= 2147483647.0)) return 0x00010000;
  return static_cast<int32_t>(fixed);
}

std::vector<uint8_t> serialize_head(const HeadTable& h) {
  ByteWriter w;
  w.u16(1, "head majorVersion");
  w.u16(0, "head minorVersion");
  w.i32(h.fontRevision, "head fontRevision");
  w.u32(0, "head checkSumAdjustment");
  w.u32(0x5F0F3CF5, "head magicNumber");
  w.u16(h.flags, "head flags");
  w.u16(h.unitsPerEm, "head unitsPerEm");
  w.i64(h.created);
  w.i64(h.modified);
  w.i16(h.xMin, "head xMin");
  w.i16(h.yMin, "head yMin");
  w.i16(h.xMax, "head xMax");
  w.i16(h.yMax, "head yMax");
  w.u16(h.macStyle, "head macStyle");
  w.u16(h.lowestRecPPEM, "head lowestRecPPEM");
  w.i16(h.fontDirectionHint, "head fontDirectionHint");
  w.i16(h.indexToLocFormat, "head indexToLocFormat");
  w.i16(h.glyphDataFormat, "head glyphDataFormat");
  return w.take();
}

}  // namespace opentype
