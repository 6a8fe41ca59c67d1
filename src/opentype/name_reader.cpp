#include "opentype/table_reader.h"
#include "opentype/table_readers.h"

namespace opentype {

std::vector<NameRecord> read_name_records(std::span<const uint8_t> name) {
  const TableReader t(name, "name");
  const uint16_t format = t.u16(0);
  if (format > 1) t.fail("unknown format");
  const uint16_t count = t.u16(2);
  const TableReader storage = t.from(t.u16(4));
  std::vector<NameRecord> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + 12 * i;
    NameRecord r;
    r.platform = t.u16(at);
    r.encoding = t.u16(at + 2);
    r.language = t.u16(at + 4);
    r.name_id = t.u16(at + 6);
    const uint16_t length = t.u16(at + 8);
    if (length == 0) continue;
    r.text = storage.bytes(t.u16(at + 10), length);
    out.push_back(r);
  }
  return out;
}

}  // namespace opentype
