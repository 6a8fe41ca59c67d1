#include "opentype/post.h"
#include "opentype/table_reader.h"
#include "opentype/table_readers.h"

#include <algorithm>

namespace opentype {

std::vector<std::string> read_post_glyph_names(std::span<const uint8_t> post, int num_glyphs) {
  const TableReader t(post, "post");
  const uint32_t format = t.u32(0);
  if (format != 0x00010000 && format != 0x00020000) return {};
  const auto& mac = standard_mac_glyph_names();
  std::vector<std::string> out(static_cast<size_t>(std::max(num_glyphs, 0)), mac[0]);
  if (format == 0x00010000) {
    for (size_t i = 0; i < out.size() && i < mac.size(); ++i) out[i] = mac[i];
    return out;
  }
  const uint16_t named = t.u16(32);
  // The Pascal strings after the index array, each at most 255 bytes; as
  // many as the table holds.
  std::vector<std::string> strings;
  for (size_t at = 34 + 2 * size_t{named}; at < t.size();) {
    const uint8_t length = t.u8(at);
    const auto text = t.bytes(at + 1, length);
    strings.emplace_back(text.begin(), text.end());
    at += 1 + size_t{length};
  }
  for (size_t i = 0; i < out.size() && i < named; ++i) {
    const uint16_t index = t.u16(34 + 2 * i);
    if (index < mac.size())
      out[i] = mac[index];
    else if (index - mac.size() < strings.size())
      out[i] = strings[index - mac.size()];
  }
  return out;
}

}  // namespace opentype
