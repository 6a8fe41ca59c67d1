#include "font_app/svg_parser/sheet.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "font_app/svg_parser/bounds.h"
#include "font_app/svg_parser/path_data.h"
#include "util/regular_file.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace svg_parser {
namespace {

struct NamedSymbol {
  std::string_view word;
  char32_t cp;
};

constexpr NamedSymbol kNamedSymbols[] = {
    {"space", U' '},       {"period", U'.'},
    {"comma", U','},       {"colon", U':'},
    {"semicolon", U';'},   {"exclam", U'!'},
    {"question", U'?'},    {"quote", U'"'},
    {"apostrophe", U'\''}, {"backtick", U'`'},
    {"hyphen", U'-'},      {"dash", U'-'},
    {"minus", U'-'},       {"underscore", U'_'},
    {"plus", U'+'},        {"equals", U'='},
    {"slash", U'/'},       {"backslash", U'\\'},
    {"pipe", U'|'},        {"lparen", U'('},
    {"rparen", U')'},      {"lbracket", U'['},
    {"rbracket", U']'},    {"lbrace", U'{'},
    {"rbrace", U'}'},      {"lt", U'<'},
    {"gt", U'>'},          {"less", U'<'},
    {"greater", U'>'},     {"amp", U'&'},
    {"at", U'@'},          {"hash", U'#'},
    {"dollar", U'$'},      {"percent", U'%'},
    {"caret", U'^'},       {"asterisk", U'*'},
    {"tilde", U'~'},       {"ellipsis", U'\u2026'},
};

constexpr size_t kLongestWord = 10;  // "apostrophe", "underscore"

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "_x" + 2 to 4 hex digits + "_", the whole id.
std::optional<char32_t> hex_escape(std::string_view id) {
  if (id.size() < 5 || id.size() > 7) return std::nullopt;
  if (id[0] != '_' || id[1] != 'x' || id.back() != '_') return std::nullopt;
  char32_t cp = 0;
  for (size_t i = 2; i + 1 < id.size(); ++i) {
    int h = hex_value(id[i]);
    if (h < 0) return std::nullopt;
    cp = cp * 16 + static_cast<char32_t>(h);
  }
  return cp;
}

size_t utf8_lead_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Cuts the id before the first "_" (after its first character) that is
// followed by at least five "0".
std::string_view cut_duplicate_suffix(std::string_view id) {
  if (id.empty()) return id;
  size_t from = std::min(utf8_lead_length(static_cast<unsigned char>(id[0])), id.size());
  for (size_t i = id.find('_', from); i != std::string_view::npos; i = id.find('_', i + 1)) {
    size_t zeros = 0;
    while (i + 1 + zeros < id.size() && id[i + 1 + zeros] == '0' && zeros < 5) ++zeros;
    if (zeros == 5) return id.substr(0, i);
  }
  return id;
}

// The table word the text names, compared without regard to case. Besides
// the ASCII letters, the Kelvin sign and the long s fold to "k" and "s".
std::optional<char32_t> named_symbol(std::string_view text) {
  if (text.empty() || text.size() > kLongestWord * 3) return std::nullopt;
  char folded[kLongestWord];
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char ascii;
    if (c < 0x80) {
      ascii = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      i += 1;
    } else if (text.substr(i, 3) == "\u212A") {
      ascii = 'k';
      i += 3;
    } else if (text.substr(i, 2) == "\u017F") {
      ascii = 's';
      i += 2;
    } else {
      return std::nullopt;
    }
    if (n == kLongestWord) return std::nullopt;
    folded[n++] = ascii;
  }
  std::string_view word(folded, n);
  for (const NamedSymbol& s : kNamedSymbols)
    if (s.word == word) return s.cp;
  return std::nullopt;
}

// Strict UTF-8 (no overlongs, surrogates or code points above U+10FFFF),
// checked without decoding; ASCII runs go eight bytes at a time.
bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (end - p >= 8) {
      uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if ((chunk & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n + 1;
  }
  return true;
}

std::string quote_id(std::string_view id) {
  if (id.size() > 60) return util::quoted_literal(id.substr(0, 57)) + "...";
  return util::quoted_literal(id);
}

// The line and column (from 1) of a byte offset in a UTF-8 buffer.
std::string where(std::string_view text, ptrdiff_t offset) {
  if (offset < 0 || static_cast<size_t>(offset) > text.size())
    return fmt::format("offset {}", offset);
  size_t line = 1, column = 1;
  for (ptrdiff_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

// The local name of an element: pugixml reports names as written, so a
// namespace prefix ("svg:path") is dropped; the namespace is not looked at.
std::string_view strip_ns(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The code points already claimed on a sheet: an open-addressing table, as
// a sheet claims one per path.
class CodePointSet {
 public:
  // Adds cp; false when it was there already.
  bool insert(char32_t cp) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t slot = probe(cp);
    if (slots_[slot] == cp + 1) return false;
    slots_[slot] = cp + 1;
    ++count_;
    return true;
  }

 private:
  // Slots hold a code point plus one; 0 is empty.
  size_t probe(char32_t cp) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = (cp * 0x9E3779B1u) & mask;; slot = (slot + 1) & mask)
      if (slots_[slot] == 0 || slots_[slot] == cp + 1) return slot;
  }
  void grow() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint32_t held : old)
      if (held != 0) slots_[probe(held - 1)] = held;
  }

  std::vector<uint32_t> slots_;
  size_t count_ = 0;
};

// The depth-first walk over one sheet (the process_element of each element),
// without recursion.
class SheetWalker {
 public:
  GlyphCollection run(const pugi::xml_node& root) {
    pugi::xml_node node = root;
    int depth = 1;
    for (;;) {
      bool descend = !visit(node);
      if (descend) {
        if (pugi::xml_node child = first_element(node.first_child())) {
          if (++depth > MAX_ELEMENT_DEPTH)
            throw SheetError(fmt::format("elements nested deeper than {} levels (element <{}>)",
                                         MAX_ELEMENT_DEPTH, child.name()));
          node = child;
          continue;
        }
      }
      // Next element after this one in document order, climbing as needed.
      for (;;) {
        if (node == root) return std::move(glyphs_);
        if (pugi::xml_node next = first_element(node.next_sibling())) {
          node = next;
          break;
        }
        node = node.parent();
        --depth;
      }
    }
  }

 private:
  static pugi::xml_node first_element(pugi::xml_node n) {
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
  }

  // Handles a path element and returns true; returns false for any other
  // element, whose children are then searched.
  bool visit(const pugi::xml_node& el) {
    std::string_view name = strip_ns(el.name());
    if (name != "path") return false;

    std::string_view id = el.attribute("id").value();
    if (id.empty()) return true;
    if (!valid_utf8(id)) throw SheetError("not well-formed XML: an id is not valid UTF-8");
    std::optional<std::string> ch = id_to_char(id);
    if (!ch) return true;
    char32_t cp = *util::single_code_point(*ch);
    if (!seen_.insert(cp)) return true;  // claimed by an earlier path

    std::string_view d = el.attribute("d").value();
    if (d.empty()) return true;
    if (!valid_utf8(d))
      throw SheetError(
          fmt::format("not well-formed XML: the path data of {} is not valid UTF-8", quote_id(id)));
    std::vector<Segment> segments;
    try {
      segments = parse_path(d);
    } catch (const PathDataError& e) {
      throw PathDataError(fmt::format("path {}: {}", quote_id(id), e.what()));
    }
    if (segments.empty()) return true;
    BBox bbox = bbox_of_segments(segments);
    for (double v : bbox)
      if (!std::isfinite(v))
        throw PathDataError(fmt::format("path {}: outline bounds out of range", quote_id(id)));
    if (!(bbox[2] - bbox[0] >= 1.0 && bbox[3] - bbox[1] >= 1.0)) return true;

    GlyphInfo glyph;
    glyph.char_ = std::move(*ch);
    glyph.unicode_val = cp;
    glyph.path_data.assign(d);
    glyph.segments = std::move(segments);
    glyph.bbox = bbox;
    glyphs_.add(std::move(glyph));
    return true;
  }

  GlyphCollection glyphs_;
  CodePointSet seen_;
};

constexpr unsigned kParseOptions =
    pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;

// Parses the buffer in place. pugixml rewrites the buffer as it goes, so
// the position of an XML error is found in the text as it was, which
// `original` gives again (empty when it cannot).
GlyphCollection parse_buffer(char* data, size_t size,
                             const std::function<std::string()>& original) {
  pugi::xml_document doc;
  pugi::xml_parse_result res =
      doc.load_buffer_inplace(data, size, kParseOptions, pugi::encoding_auto);
  if (!res) {
    std::string text = res.encoding == pugi::encoding_utf8 ? original() : std::string();
    std::string at = text.empty() ? fmt::format("offset {}", res.offset) : where(text, res.offset);
    throw SheetError(fmt::format("not well-formed XML: {} at {}", res.description(), at));
  }
  pugi::xml_node root;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (root) throw SheetError("not well-formed XML: more than one root element");
    root = n;
  }
  if (!root) throw SheetError("not well-formed XML: no root element");
  return SheetWalker().run(root);
}

// The whole file; `size` receives its length. Only regular files are read,
// and the file is opened without blocking, so a pipe or a device cannot hang
// the reader or fill the memory.
std::unique_ptr<char[]> read_file(const std::filesystem::path& path, size_t& size) {
  try {
    util::RegularFile file(path);
    size_t capacity = file.size() + 1;
    size = 0;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    for (;;) {
      if (size == capacity) {  // the file grew while being read
        std::unique_ptr<char[]> bigger(new char[capacity * 2]);
        std::memcpy(bigger.get(), buffer.get(), size);
        buffer = std::move(bigger);
        capacity *= 2;
      }
      ssize_t got = ::read(file.fd(), buffer.get() + size, capacity - size);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw SheetError(fmt::format("cannot read file: {}", std::strerror(errno)));
      }
      if (got == 0) break;
      size += static_cast<size_t>(got);
    }
    return buffer;
  } catch (const util::FileReadError& e) {
    throw SheetError(e.what());
  }
}

}  // namespace

std::optional<std::string> id_to_char(std::string_view glyph_id) {
  if (auto cp = hex_escape(glyph_id)) {
    // A surrogate is no character and cannot be held as UTF-8.
    if (*cp >= 0xD800 && *cp <= 0xDFFF) return std::nullopt;
    return util::encode_utf8(*cp);
  }
  std::string text = util::strip_unicode_whitespace(cut_duplicate_suffix(glyph_id));
  if (auto cp = named_symbol(text)) return util::encode_utf8(*cp);
  if (util::single_code_point(text)) return text;
  return std::nullopt;
}

GlyphCollection parse_svg_file(const std::filesystem::path& svg_path) {
  size_t size = 0;
  std::unique_ptr<char[]> buffer = read_file(svg_path, size);
  return parse_buffer(buffer.get(), size, [&svg_path] {
    try {
      size_t n = 0;
      std::unique_ptr<char[]> again = read_file(svg_path, n);
      return std::string(again.get(), n);
    } catch (const SheetError&) {
      return std::string();
    }
  });
}

GlyphCollection parse_svg_text(std::string_view svg_text) {
  std::unique_ptr<char[]> buffer(new char[svg_text.size() + 1]);
  std::memcpy(buffer.get(), svg_text.data(), svg_text.size());
  return parse_buffer(buffer.get(), svg_text.size(), [svg_text] { return std::string(svg_text); });
}

}  // namespace svg_parser
