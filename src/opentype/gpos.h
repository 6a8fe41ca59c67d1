// 'GPOS': glyph positioning: pair kerning and, when a font has marks, their
// attachment to base glyphs (feature 'mark', mark_pos.h) and to marks before
// them (feature 'mkmk', mark_mark_pos.h). Kerning: the feature
// 'kern' under the scripts DFLT, cyrl and latn (each its default language
// system) points to one lookup of type 2, pair adjustment, whose one
// subtable adds a value to the first glyph's advance (ValueFormat
// XAdvance; nothing for the second glyph). The subtable is written in
// format 1 (the pairs listed per first glyph) or in format 2 (a matrix of
// glyph classes), whichever is smaller; the classes of format 2 lose
// nothing: glyphs share a class only when they kern alike with every
// partner. The lookups follow in feature order, each with its subtables;
// when a subtable lies beyond the 16-bit reach of its lookup (many bases for
// the marks), every lookup is written as an extension lookup (type 9) whose
// ExtensionPosFormat1 subtables reach the real ones with 32-bit offsets.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "opentype/mark_mark_pos.h"
#include "opentype/mark_pos.h"

namespace opentype {

struct KernPair {
  uint16_t first = 0;  // glyph IDs, in the order the text runs
  uint16_t second = 0;
  int xAdvance = 0;  // font units added to the first glyph's advance
  bool operator==(const KernPair&) const = default;
};

struct GposTable {
  // Unique (first, second) pairs; pairs of value 0 are left out.
  std::vector<KernPair> pairs;
  // Mark-to-base attachment under the feature 'mark'; none when empty.
  MarkBaseTable marks;
  // Mark-to-mark attachment under the feature 'mkmk' (written only with
  // 'mark'); none when empty.
  MarkMarkTable markMarks{};
};

// A Coverage table for sorted, unique glyph IDs: format 1 (the list) or
// format 2 (ranges), whichever is smaller; format 1 on a tie.
std::vector<uint8_t> serialize_coverage(const std::vector<uint16_t>& glyphs);

// A ClassDef table, glyph ID -> class (class 0, the class of every glyph not
// listed, is not listed): format 1 (a start glyph and one class per glyph
// up to the last listed) or format 2 (ranges of one class), whichever is
// smaller; format 1 on a tie. An empty map gives format 2 without ranges.
std::vector<uint8_t> serialize_class_def(const std::map<uint16_t, uint16_t>& classes);

// One PairPos subtable with ValueFormat1 XAdvance and ValueFormat2 0.
// Format 1: header, Coverage of the first glyphs, then one PairSet per first
// glyph in coverage order, its records sorted by second glyph.
// Format 2: header, the class matrix, Coverage of the first glyphs, ClassDef1
// and ClassDef2. First glyphs that kern alike form one class; the largest
// such class (the lowest glyph on a tie) is class 0, the others count from
// 1 in order of their lowest glyph. Class 0 of the second glyphs holds every
// glyph that is no second glyph; the others count from 1 likewise.
// `pairs` unique, values non-zero; order does not matter.
std::vector<uint8_t> serialize_pair_pos_format1(const std::vector<KernPair>& pairs);
std::vector<uint8_t> serialize_pair_pos_format2(const std::vector<KernPair>& pairs);

// The whole table. Values outside the int16 range, duplicate pairs and
// offsets beyond the 16-bit range inside one subtable (some 15,000 pairs)
// throw std::runtime_error.
std::vector<uint8_t> serialize_gpos(const GposTable& gpos);

}  // namespace opentype
