// Builds one OpenType font from the parts a font compiler supplies, in a
// fixed order of calls:
//   FontBuilder(flavor, unitsPerEm)
//   setupGlyphOrder, setupCharacterMap,
//   setupCFF (CFF flavour) or setupGlyf (TrueType flavour),
//   setupHorizontalMetrics, setupHorizontalHeader, setupNameTable,
//   setupOS2, setupPost, optionally setupKerning and setupMarks, setupHead,
//   then save (or
//   build for the bytes).
// setupGasp may come anywhere before build; a TrueType font without it gets
// unhinted_gasp() (a CFF font gets no gasp table).
// Every value the caller does not give is computed the way a careful font
// compiler does (bounding boxes, maxp counts, xAvgCharWidth, Unicode ranges,
// first/last char index, hhea extents, ...). Values a table cannot hold are
// reported as std::runtime_error with a clear message, never wrapped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "opentype/gasp.h"
#include "opentype/mark_pos.h"
#include "opentype/truetype_glyph.h"

namespace opentype {

enum class Flavor { CFF, TrueType };

using Charstring = std::vector<uint8_t>;               // one Type 2 charstring program
using CharacterMap = std::map<uint32_t, std::string>;  // code point -> glyph name
using NameStrings = std::map<int, std::string>;        // name ID -> UTF-8 text
// (first glyph name, second glyph name) -> font units added to the first
// glyph's advance when the second follows it.
using KerningPairs = std::map<std::pair<std::string, std::string>, int>;

// Marks and where they attach: each mark glyph is placed with its origin on
// the base glyph's anchor for it, and a mark following another mark of the
// same base (both in `stacks`) on that mark's anchor for it.
struct MarkPositioning {
  std::vector<std::string> marks;
  std::map<std::string, std::map<std::string, AnchorPoint>> bases;  // base -> mark -> anchor
  // mark stacked on -> the mark following it -> anchor; every mark named
  // is in `marks`, and each row names the same marks.
  std::map<std::string, std::map<std::string, AnchorPoint>> stacks;
  bool empty() const { return marks.empty(); }
};

struct HorizontalMetric {
  int advanceWidth = 0;
  int lsb = 0;
};

struct CffNames {
  std::string fontName;    // Name INDEX entry (the PostScript name)
  std::string fullName;    // Top DICT FullName
  std::string familyName;  // Top DICT FamilyName
  std::string weight;      // Top DICT Weight
  std::string notice;      // Top DICT Notice
};

struct CffPrivate {
  int defaultWidthX = 0;
  int nominalWidthX = 0;
};

struct Os2Values {
  int sTypoAscender = 0;
  int sTypoDescender = 0;
  int sTypoLineGap = 0;
  int usWinAscent = 0;   // raised to the font's yMax when below it
  int usWinDescent = 0;  // raised to -yMin when below it
  int sxHeight = 0;
  int sCapHeight = 0;
  int fsType = 0;
};

class FontBuilder {
 public:
  FontBuilder(Flavor flavor, int unitsPerEm);
  ~FontBuilder();
  FontBuilder(FontBuilder&&) noexcept;
  FontBuilder& operator=(FontBuilder&&) noexcept;

  void setupGlyphOrder(std::vector<std::string> glyphOrder);
  void setupCharacterMap(CharacterMap cmap);
  void setupCFF(const CffNames& names, std::map<std::string, Charstring> charstrings,
                const CffPrivate& privateDict);
  void setupGlyf(std::map<std::string, TrueTypeGlyph> glyphs);
  void setupHorizontalMetrics(std::map<std::string, HorizontalMetric> metrics);
  void setupHorizontalHeader(int ascent, int descent);
  void setupNameTable(const NameStrings& names);
  void setupOS2(const Os2Values& values);
  void setupPost();
  // Pair kerning, written as a GPOS table with the 'kern' feature; no pairs
  // (or only pairs of value 0), no GPOS table. Every glyph must be in the
  // glyph order and every value in the int16 range.
  void setupKerning(const KerningPairs& pairs);
  // Mark glyphs and their attachment: a GDEF table (the marks class 3, every
  // other glyph but .notdef class 1) and the GPOS feature 'mark'. A base
  // needs an anchor for every mark; glyphs must be in the glyph order and
  // anchors in the int16 range. Nothing is written when `marks` is empty.
  void setupMarks(const MarkPositioning& marks);
  void setupHead(int unitsPerEm);
  // The gasp table of a TrueType font (refused for CFF outlines).
  void setupGasp(const GaspTable& gasp);

  // The whole font file.
  std::vector<uint8_t> build() const;
  // Writes build() to a temporary file beside `path`, then renames it over `path`.
  void save(const std::string& path) const;

 private:
  struct State;
  State* state_;
};

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// into place, so no reader ever sees half a file. Throws std::runtime_error.
void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace opentype
