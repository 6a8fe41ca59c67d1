#include "opentype/mark_mark_pos.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>

#include "opentype/byte_writer.h"
#include "opentype/gpos.h"

namespace opentype {

std::vector<uint8_t> serialize_mark_mark_pos(const MarkMarkTable& t) {
  static const MarkAttachmentNames names{"MarkMarkPos",           "attaching marks",
                                         "marks stacked on",      "mark stacked on",
                                         "mark1CoverageOffset",   "mark2CoverageOffset",
                                         "mark1ArrayOffset",      "mark2ArrayOffset",
                                         "Mark2Array mark2Count", "Mark2Record mark2AnchorOffset",
                                         "mark2 anchor x",        "mark2 anchor y"};
  return serialize_mark_attachment(names, t.marks, t.carriers, t.anchors);
}

}  // namespace opentype
