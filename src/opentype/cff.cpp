#include "opentype/cff.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "opentype/byte_writer.h"

namespace opentype {
namespace {

constexpr const char* kStandardStrings[] = {
#include "opentype/cff_standard_strings.inc"
};
constexpr int kStandardStringCount = kCffStandardStringCount;
static_assert(sizeof(kStandardStrings) / sizeof(kStandardStrings[0]) == kStandardStringCount);

// Top DICT and Private DICT operators.
constexpr int kNotice = 1, kFullName = 2, kFamilyName = 3, kWeight = 4, kFontBBox = 5;
constexpr int kCharset = 15, kCharStrings = 17, kPrivate = 18;
constexpr int kDefaultWidthX = 20, kNominalWidthX = 21;
constexpr int kFontMatrix = 0x0C07;  // escape 12, 7

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

void append_operator(std::vector<uint8_t>& out, int op) {
  if (op > 0xFF) out.push_back(static_cast<uint8_t>(op >> 8));
  out.push_back(static_cast<uint8_t>(op & 0xFF));
}

// An integer in the fixed five-byte form, so offsets can be laid out before
// their values are known.
std::vector<uint8_t> encode_dict_int32(int64_t v) {
  check_range(v, INT32_MIN, INT32_MAX, "CFF DICT operand");
  const auto u = static_cast<uint32_t>(static_cast<int32_t>(v));
  return {29, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
}

int offset_size_for(size_t maxOffset) {
  if (maxOffset <= 0xFF) return 1;
  if (maxOffset <= 0xFFFF) return 2;
  if (maxOffset <= 0xFFFFFF) return 3;
  return 4;
}

// Strings by SID: standard strings keep theirs, every other string is added
// to the String INDEX once, from SID 391 on.
class StringTable {
 public:
  int sid(const std::string& s) {
    if (int standard = cff_standard_sid(s); standard >= 0) return standard;
    auto [it, added] = custom_.emplace(s, kStandardStringCount + static_cast<int>(order_.size()));
    if (added) {
      if (it->second > 64999) throw std::runtime_error("CFF table: more than 65000 strings");
      order_.push_back(s);
    }
    return it->second;
  }
  std::vector<uint8_t> index() const {
    std::vector<std::vector<uint8_t>> objects;
    objects.reserve(order_.size());
    for (const auto& s : order_) objects.emplace_back(s.begin(), s.end());
    return encode_index(objects);
  }

 private:
  std::unordered_map<std::string, int> custom_;
  std::vector<std::string> order_;
};

std::vector<uint8_t> encode_charset(const std::vector<int>& sids) {
  // Format 0 lists every SID; format 2 stores runs of consecutive SIDs.
  // Glyph 0 (.notdef) is implied in both.
  std::vector<uint8_t> f0{0};
  for (size_t i = 1; i < sids.size(); ++i) {
    f0.push_back(static_cast<uint8_t>(sids[i] >> 8));
    f0.push_back(static_cast<uint8_t>(sids[i]));
  }
  std::vector<uint8_t> f2{2};
  for (size_t i = 1; i < sids.size();) {
    size_t run = 1;
    while (i + run < sids.size() && sids[i + run] == sids[i] + static_cast<int>(run) &&
           run <= 0xFFFF)
      ++run;
    const int nLeft = static_cast<int>(run - 1);
    f2.insert(f2.end(), {static_cast<uint8_t>(sids[i] >> 8), static_cast<uint8_t>(sids[i]),
                         static_cast<uint8_t>(nLeft >> 8), static_cast<uint8_t>(nLeft)});
    i += run;
  }
  return f2.size() < f0.size() ? f2 : f0;
}

}  // namespace

int cff_standard_sid(const std::string& s) {
  static const auto table = [] {
    std::unordered_map<std::string_view, int> m;
    for (int i = 0; i < kStandardStringCount; ++i) m.emplace(kStandardStrings[i], i);
    return m;
  }();
  auto it = table.find(s);
  return it == table.end() ? -1 : it->second;
}

const char* cff_standard_string(int sid) {
  return sid >= 0 && sid < kStandardStringCount ? kStandardStrings[sid] : "";
}

std::vector<uint8_t> encode_dict_integer(int64_t v) {
  if (v >= -107 && v <= 107) return {static_cast<uint8_t>(v + 139)};
  if (v >= 108 && v <= 1131) {
    const int64_t w = v - 108;
    return {static_cast<uint8_t>(w / 256 + 247), static_cast<uint8_t>(w % 256)};
  }
  if (v >= -1131 && v <= -108) {
    const int64_t w = -v - 108;
    return {static_cast<uint8_t>(w / 256 + 251), static_cast<uint8_t>(w % 256)};
  }
  if (v >= -32768 && v <= 32767) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    return {28, static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
  }
  return encode_dict_int32(v);
}

std::vector<uint8_t> encode_dict_real(double v) {
  if (!std::isfinite(v)) throw std::runtime_error("CFF DICT operand is not a finite number");
  if (v == std::floor(v) && v >= INT32_MIN && v <= INT32_MAX)
    return encode_dict_integer(static_cast<int64_t>(v));
  // The shortest decimal digits that read back as v, as digits x 10^exp10.
  std::string text = fmt::format("{}", std::fabs(v));
  int exp10 = 0;
  if (auto e = text.find_first_of("eE"); e != std::string::npos) {
    exp10 = std::stoi(text.substr(e + 1));
    text.resize(e);
  }
  std::string digits = text;
  if (auto dot = text.find('.'); dot != std::string::npos) {
    exp10 -= static_cast<int>(text.size() - dot - 1);
    digits = text.substr(0, dot) + text.substr(dot + 1);
  }
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++exp10;

  // Two spellings: plain ("456.8", ".001") and digits with an exponent
  // ("1E-3"); the one with fewer nibbles wins.
  std::vector<uint8_t> plain, scientific;
  for (char c : digits) scientific.push_back(static_cast<uint8_t>(c - '0'));
  if (exp10 != 0) {
    scientific.push_back(exp10 < 0 ? 0xC : 0xB);
    for (char c : std::to_string(std::abs(exp10)))
      scientific.push_back(static_cast<uint8_t>(c - '0'));
  }
  const int n = static_cast<int>(digits.size());
  std::string fixed;
  if (exp10 >= 0)
    fixed = digits + std::string(exp10, '0');
  else if (n > -exp10)
    fixed = digits.substr(0, n + exp10) + "." + digits.substr(n + exp10);
  else
    fixed = "." + std::string(-exp10 - n, '0') + digits;
  for (char c : fixed) plain.push_back(c == '.' ? 0xA : static_cast<uint8_t>(c - '0'));

  std::vector<uint8_t> nibbles;
  if (v < 0) nibbles.push_back(0xE);
  const auto& body = scientific.size() < plain.size() ? scientific : plain;
  nibbles.insert(nibbles.end(), body.begin(), body.end());
  nibbles.push_back(0xF);
  if (nibbles.size() % 2) nibbles.push_back(0xF);
  std::vector<uint8_t> out{30};
  for (size_t k = 0; k < nibbles.size(); k += 2)
    out.push_back(static_cast<uint8_t>(nibbles[k] << 4 | nibbles[k + 1]));
  return out;
}

std::vector<uint8_t> encode_index(const std::vector<std::vector<uint8_t>>& objects) {
  std::vector<const std::vector<uint8_t>*> pointers;
  pointers.reserve(objects.size());
  for (const auto& o : objects) pointers.push_back(&o);
  return encode_index_of(pointers);
}

std::vector<uint8_t> encode_index_of(const std::vector<const std::vector<uint8_t>*>& objects) {
  ByteWriter w;
  w.u16(static_cast<int64_t>(objects.size()), "CFF INDEX count");
  if (objects.empty()) return w.take();
  size_t dataSize = 0;
  for (const auto* o : objects) dataSize += o->size();
  if (dataSize + 1 > 0xFFFFFFFFu) throw std::runtime_error("CFF INDEX is larger than 4 GiB");
  const int offSize = offset_size_for(dataSize + 1);
  w.reserve(3 + (objects.size() + 1) * offSize + dataSize);
  w.u8(offSize, "CFF INDEX offSize");
  uint32_t offset = 1;
  w.offset(offset, offSize);
  for (const auto* o : objects) {
    offset += static_cast<uint32_t>(o->size());
    w.offset(offset, offSize);
  }
  for (const auto* o : objects) w.bytes(*o);
  return w.take();
}

std::vector<uint8_t> serialize_cff(const CffTable& cff) {
  const size_t numGlyphs = cff.glyphNames.size();
  if (numGlyphs == 0 || cff.glyphNames[0] != ".notdef")
    throw std::runtime_error("CFF table: the first glyph must be .notdef");
  if (cff.charstrings.size() != numGlyphs)
    throw std::runtime_error("CFF table: one charstring per glyph is needed");
  check_range(static_cast<int64_t>(numGlyphs), 1, 65535, "CFF glyph count");

  StringTable strings;
  // Top DICT without the offsets, which follow as fixed-size operands.
  std::vector<uint8_t> topStart;
  auto string_entry = [&](const std::string& value, int op) {
    if (value.empty()) return;
    append(topStart, encode_dict_integer(strings.sid(value)));
    append_operator(topStart, op);
  };
  string_entry(cff.names.notice, kNotice);
  string_entry(cff.names.fullName, kFullName);
  string_entry(cff.names.familyName, kFamilyName);
  string_entry(cff.names.weight, kWeight);
  if (cff.unitsPerEm != 1000) {
    const double scale = 1.0 / cff.unitsPerEm;
    for (double v : {scale, 0.0, 0.0, scale, 0.0, 0.0}) append(topStart, encode_dict_real(v));
    append_operator(topStart, kFontMatrix);
  }
  for (int v : cff.fontBBox) append(topStart, encode_dict_integer(v));
  append_operator(topStart, kFontBBox);

  std::vector<int> sids;
  sids.reserve(numGlyphs);
  for (const auto& name : cff.glyphNames) sids.push_back(strings.sid(name));
  const std::vector<uint8_t> charset = encode_charset(sids);

  const std::vector<uint8_t> charStringsIndex = encode_index_of(cff.charstrings);

  std::vector<uint8_t> privateDict;
  append(privateDict, encode_dict_integer(cff.privateDict.defaultWidthX));
  append_operator(privateDict, kDefaultWidthX);
  append(privateDict, encode_dict_integer(cff.privateDict.nominalWidthX));
  append_operator(privateDict, kNominalWidthX);

  const std::string& fontName = cff.names.fontName;
  // A PostScript font name: readers (the OpenType Sanitizer among them)
  // reject a font whose Name INDEX holds anything else.
  const bool nameOk = !fontName.empty() && fontName.size() <= 127 &&
                      std::all_of(fontName.begin(), fontName.end(), [](char c) {
                        return c >= 33 && c <= 126 && !std::strchr("[](){}<>/%", c);
                      });
  if (!nameOk)
    throw std::runtime_error(fmt::format(
        "CFF font name '{}' must be 1 to 127 printable ASCII characters without blanks or any "
        "of [](){{}}<>/%",
        fontName));
  const std::vector<uint8_t> nameIndex =
      encode_index({std::vector<uint8_t>(fontName.begin(), fontName.end())});
  const std::vector<uint8_t> stringIndex = strings.index();
  const std::vector<uint8_t> globalSubrIndex = encode_index({});

  // The Top DICT's size is known before its offsets: each offset operand
  // takes five bytes.
  const size_t topDictSize = topStart.size() + 6 + 6 + 11;
  const size_t topIndexSize = encode_index({std::vector<uint8_t>(topDictSize)}).size();
  const size_t charsetOffset =
      4 + nameIndex.size() + topIndexSize + stringIndex.size() + globalSubrIndex.size();
  const size_t charStringsOffset = charsetOffset + charset.size();
  const size_t privateOffset = charStringsOffset + charStringsIndex.size();
  const size_t total = privateOffset + privateDict.size();

  std::vector<uint8_t> topDict = topStart;
  append(topDict, encode_dict_int32(static_cast<int64_t>(charsetOffset)));
  append_operator(topDict, kCharset);
  append(topDict, encode_dict_int32(static_cast<int64_t>(charStringsOffset)));
  append_operator(topDict, kCharStrings);
  append(topDict, encode_dict_int32(static_cast<int64_t>(privateDict.size())));
  append(topDict, encode_dict_int32(static_cast<int64_t>(privateOffset)));
  append_operator(topDict, kPrivate);
  if (topDict.size() != topDictSize) throw std::logic_error("CFF Top DICT size mismatch");

  ByteWriter w;
  w.reserve(total);
  w.u8(1, "CFF major");
  w.u8(0, "CFF minor");
  w.u8(4, "CFF hdrSize");
  w.u8(offset_size_for(total), "CFF offSize");
  w.bytes(nameIndex);
  w.bytes(encode_index({topDict}));
  w.bytes(stringIndex);
  w.bytes(globalSubrIndex);
  w.bytes(charset);
  w.bytes(charStringsIndex);
  w.bytes(privateDict);
  if (w.size() != total) throw std::logic_error("CFF table size mismatch");
  return w.take();
}

}  // namespace opentype
