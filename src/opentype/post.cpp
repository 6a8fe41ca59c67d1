#include "opentype/post.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "opentype/byte_writer.h"

namespace opentype {

const std::array<const char*, 258>& standard_mac_glyph_names() {
  static const std::array<const char*, 258> names = {
      ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign",
      "dollar", "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk",
      "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five",
      "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
      "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
      "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
      "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g",
      "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y",
      "z", "braceleft", "bar", "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla",
      "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave", "acircumflex",
      "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis",
      "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute", "ograve",
      "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
      "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
      "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash",
      "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
      "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae",
      "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal",
      "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave",
      "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright",
      "quoteleft", "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction",
      "currency", "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered",
      "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute",
      "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute",
      "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi",
      "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
      "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar",
      "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior",
      "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters", "franc",
      "Gbreve", "gbreve", "Idotaccent", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron",
      "ccaron", "dcroat"};
  return names;
}

std::vector<uint8_t> serialize_post(const PostTable& p) {
  ByteWriter w;
  w.u32(p.format2 ? 0x00020000 : 0x00030000, "post version");
  w.i32(p.italicAngle, "post italicAngle");
  w.i16(p.underlinePosition, "post underlinePosition");
  w.i16(p.underlineThickness, "post underlineThickness");
  w.u32(p.isFixedPitch, "post isFixedPitch");
  w.zeros(16);  // minMemType42, maxMemType42, minMemType1, maxMemType1
  if (!p.format2) return w.take();

  static const auto standard = [] {
    std::unordered_map<std::string_view, int> m;
    const auto& names = standard_mac_glyph_names();
    for (size_t i = 0; i < names.size(); ++i) m.emplace(names[i], static_cast<int>(i));
    return m;
  }();
  w.u16(static_cast<int64_t>(p.glyphNames.size()), "post numGlyphs");
  std::vector<const std::string*> extra;
  std::unordered_map<std::string_view, int> extraIndex;
  for (const auto& name : p.glyphNames) {
    if (auto it = standard.find(name); it != standard.end()) {
      w.u16(it->second, "post glyphNameIndex");
      continue;
    }
    auto [it, added] = extraIndex.emplace(name, static_cast<int>(258 + extra.size()));
    if (added) extra.push_back(&name);
    if (it->second > 32767)
      throw std::runtime_error("post table: more than 32510 distinct glyph names");
    w.u16(it->second, "post glyphNameIndex");
  }
  for (const auto* name : extra) {
    if (name->size() > 255)
      throw std::runtime_error(fmt::format("glyph name '{}' is longer than 255 bytes", *name));
    w.u8(static_cast<int64_t>(name->size()), "glyph name length");
    w.bytes(reinterpret_cast<const uint8_t*>(name->data()), name->size());
  }
  return w.take();
}

}  // namespace opentype
