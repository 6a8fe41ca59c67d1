/*
 * Supplies two ready-made gasp tables, each a single range reaching 0xFFFF, and turns a table into
 * bytes, refusing range lists that leave large sizes uncovered.
 */
#include "opentype/gasp.h"

#include <stdexcept>

#include "opentype/byte_writer.h"

namespace opentype {

GaspTable unhinted_gasp() {
  return GaspTable{{{0xFFFF, kGaspDoGray | kGaspSymmetricSmoothing}}};
}

GaspTable hinted_gasp() {
  return GaspTable{
      {{0xFFFF, kGaspGridfit | kGaspDoGray | kGaspSymmetricGridfit | kGaspSymmetricSmoothing}}};
}

std::vector<uint8_t> serialize_gasp(const GaspTable& gasp) {
  if (gasp.ranges.empty()) throw std::runtime_error("gasp table has no ranges");
  if (gasp.ranges.back().rangeMaxPPEM != 0xFFFF)
    throw std::runtime_error("gasp: the last range must end at 0xFFFF");
  ByteWriter w;
  w.u16(1, "gasp version");
  w.u16(static_cast<int64_t>(gasp.ranges.size()), "gasp numRanges");
  // Starting at -1 lets a first range end at 0, while equal neighbours fail: with 8, 8 the second
  // is not above the first and throws.
  int previous = -1;
  for (const auto& r : gasp.ranges) {
    if (r.rangeMaxPPEM <= previous)
      throw std::runtime_error("gasp ranges must be in increasing rangeMaxPPEM order");
    previous = r.rangeMaxPPEM;
    w.u16(r.rangeMaxPPEM, "gasp rangeMaxPPEM");
    check_range(r.rangeGaspBehavior, 0, 0x000F, "gasp rangeGaspBehavior");
    w.u16(r.rangeGaspBehavior, "gasp rangeGaspBehavior");
  }
  return w.take();
}

}  // namespace opentype
