#include "opentype/name.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "opentype/byte_writer.h"
#include "util/utf8.h"

namespace opentype {
namespace {

// Unicode code points of Mac Roman bytes 0x80 to 0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

std::string utf16be(const std::u32string& text) {
  std::string out;
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  for (char32_t c : text) {
    if (c > 0xFFFF) {
      const uint32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> to_mac_roman(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 128; ++i)
      if (kMacRomanHigh[i] == c) found = i;
    if (found < 0) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + found));
  }
  return out;
}

std::vector<uint8_t> serialize_name(const NameTable& name) {
  struct Record {
    int platformID, encodingID, languageID, nameID;
    std::string bytes;
  };
  std::vector<Record> records;
  for (const auto& [id, text] : name.strings) {
    check_range(id, 0, 32767, "name ID");
    if (text.empty()) continue;
    auto decoded = util::decode_utf8(text);
    if (!decoded) throw std::runtime_error(fmt::format("name ID {} is not valid UTF-8", id));
    if (auto mac = to_mac_roman(*decoded)) records.push_back({1, 0, 0, id, *mac});
    records.push_back({3, 1, 0x409, id, utf16be(*decoded)});
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return std::tie(a.platformID, a.encodingID, a.languageID, a.nameID) <
           std::tie(b.platformID, b.encodingID, b.languageID, b.nameID);
  });

  ByteWriter w;
  const size_t storageOffset = 6 + 12 * records.size();
  w.u16(0, "name version");
  w.u16(static_cast<int64_t>(records.size()), "name count");
  w.u16(static_cast<int64_t>(storageOffset), "name storageOffset");
  size_t offset = 0;
  for (const auto& r : records) {
    w.u16(r.platformID, "platformID");
    w.u16(r.encodingID, "encodingID");
    w.u16(r.languageID, "languageID");
    w.u16(r.nameID, "nameID");
    w.u16(static_cast<int64_t>(r.bytes.size()), fmt::format("length of name ID {}", r.nameID));
    w.u16(static_cast<int64_t>(offset), "name string offset");
    offset += r.bytes.size();
  }
  for (const auto& r : records)
    w.bytes(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size());
  return w.take();
}

}  // namespace opentype
