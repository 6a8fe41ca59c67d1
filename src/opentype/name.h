// 'name': naming table. Every non-empty string gets a Windows record
// (platform 3, encoding 1, language 0x409, UTF-16BE) and, when all its
// characters exist in Mac Roman, a Macintosh record (platform 1, encoding 0,
// language 0). Empty strings get no record: an empty record names nothing and
// font validators flag it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace opentype {

struct NameTable {
  std::map<int, std::string> strings;  // name ID -> UTF-8 text
};

// Throws std::runtime_error for text that is not valid UTF-8, a name ID
// outside 0..32767, or a table that outgrows its 16-bit offsets.
std::vector<uint8_t> serialize_name(const NameTable& name);

// The Mac Roman bytes of `text`, or nullopt when a character has none.
std::optional<std::string> to_mac_roman(const std::u32string& text);

}  // namespace opentype
