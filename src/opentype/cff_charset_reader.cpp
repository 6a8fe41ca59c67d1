#include "opentype/cff.h"
#include "opentype/table_reader.h"
#include "opentype/table_readers.h"

#include <algorithm>

namespace opentype {
namespace {

constexpr int kCharsetOp = 15, kCharStringsOp = 17, kRosOp = 0x0C1E;
constexpr uint32_t kIsoAdobeGlyphs = 229;

// A CFF INDEX: its objects and where the data after it begins.
struct Index {
  const TableReader* t = nullptr;
  uint16_t count = 0;
  int off_size = 0;
  size_t offsets = 0, base = 0, end = 0;

  Index(const TableReader& table, size_t at) : t(&table) {
    count = t->u16(at);
    if (count == 0) {
      end = at + 2;
      return;
    }
    off_size = t->u8(at + 2);
    if (off_size < 1 || off_size > 4) t->fail("an INDEX has a bad offset size");
    offsets = at + 3;
    base = offsets + (size_t{count} + 1) * static_cast<size_t>(off_size) - 1;
    end = base + offset(count);
    t->bytes(base, end - base);
  }
  size_t offset(size_t i) const {
    return t->uint(offsets + i * static_cast<size_t>(off_size), off_size);
  }
  std::span<const uint8_t> object(size_t i) const {
    const size_t from = offset(i), to = offset(i + 1);
    if (from < 1 || to < from) t->fail("an INDEX has offsets out of order");
    return t->bytes(base + from, to - from);
  }
};

struct TopDict {
  size_t charset = 0, char_strings = 0;
  bool has_char_strings = false, cid = false;
};

TopDict read_top_dict(const TableReader& table, std::span<const uint8_t> dict) {
  TopDict out;
  long last = 0;  // the operand before an operator (reals count as 0)
  for (size_t i = 0; i < dict.size();) {
    const int b0 = dict[i];
    auto need = [&](size_t n) {
      if (dict.size() - i < n) table.fail("the Top DICT ends inside a number");
    };
    if (b0 <= 21) {
      int op = b0;
      if (b0 == 12) {
        need(2);
        op = 0x0C00 | dict[i + 1];
      }
      i += b0 == 12 ? 2 : 1;
      if (op == kCharsetOp) out.charset = static_cast<size_t>(std::max(last, 0L));
      if (op == kCharStringsOp) {
        out.char_strings = static_cast<size_t>(std::max(last, 0L));
        out.has_char_strings = true;
      }
      if (op == kRosOp) out.cid = true;
    } else if (b0 == 28) {
      need(3);
      last = static_cast<int16_t>(dict[i + 1] << 8 | dict[i + 2]);
      i += 3;
    } else if (b0 == 29) {
      need(5);
      last = static_cast<int32_t>(uint32_t{dict[i + 1]} << 24 | uint32_t{dict[i + 2]} << 16 |
                                  uint32_t{dict[i + 3]} << 8 | dict[i + 4]);
      i += 5;
    } else if (b0 == 30) {
      // A real: nibbles up to the end nibble 0xF.
      for (++i;; ++i) {
        need(1);
        if ((dict[i] & 0x0F) == 0x0F || (dict[i] >> 4) == 0x0F) break;
      }
      ++i;
      last = 0;
    } else if (b0 >= 32 && b0 <= 246) {
      last = b0 - 139;
      i += 1;
    } else if (b0 >= 247 && b0 <= 254) {
      need(2);
      last =
          b0 <= 250 ? (b0 - 247) * 256 + dict[i + 1] + 108 : -(b0 - 251) * 256 - dict[i + 1] - 108;
      i += 2;
    } else {
      table.fail("the Top DICT holds a reserved byte");
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> read_cff_glyph_names(std::span<const uint8_t> cff) {
  const TableReader t(cff, "CFF ");
  const Index names(t, t.u8(2));
  const Index top(t, names.end);
  const Index strings(t, top.end);
  if (top.count == 0) t.fail("no Top DICT");
  const TopDict dict = read_top_dict(t, top.object(0));
  if (!dict.has_char_strings) t.fail("no CharStrings");
  if (dict.cid || dict.charset == 1 || dict.charset == 2) return {};
  const uint32_t glyphs = Index(t, dict.char_strings).count;

  std::vector<uint32_t> sids(glyphs, 0);
  if (dict.charset == 0) {
    if (glyphs > kIsoAdobeGlyphs) t.fail("more glyphs than the ISOAdobe charset names");
    for (uint32_t i = 0; i < glyphs; ++i) sids[i] = i;
  } else {
    const size_t at = dict.charset;
    const uint8_t format = t.u8(at);
    if (format == 0) {
      for (size_t i = 1; i < glyphs; ++i) sids[i] = t.u16(at + 1 + 2 * (i - 1));
    } else if (format == 1 || format == 2) {
      const size_t range_size = format == 1 ? 3 : 4;
      size_t glyph = 1;
      for (size_t r = at + 1; glyph < glyphs; r += range_size) {
        const uint32_t first = t.u16(r);
        const uint32_t left = format == 1 ? t.u8(r + 2) : t.u16(r + 2);
        for (uint32_t k = 0; k <= left && glyph < glyphs; ++k) sids[glyph++] = first + k;
      }
    } else {
      t.fail("unknown charset format");
    }
  }

  std::vector<std::string> out;
  out.reserve(glyphs);
  for (uint32_t sid : sids) {
    if (sid < static_cast<uint32_t>(kCffStandardStringCount)) {
      out.emplace_back(cff_standard_string(static_cast<int>(sid)));
    } else {
      const uint32_t index = sid - static_cast<uint32_t>(kCffStandardStringCount);
      if (index >= strings.count) t.fail("a glyph name's string is missing");
      const auto text = strings.object(index);
      out.emplace_back(text.begin(), text.end());
    }
  }
  return out;
}

}  // namespace opentype
