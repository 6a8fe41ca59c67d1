#include "opentype/gpos.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "opentype/byte_writer.h"

namespace opentype {

namespace {

constexpr int kValueFormatXAdvance = 0x0004;

using Row = std::vector<std::pair<uint16_t, int>>;  // partner glyph, value

void check_pairs(const std::vector<KernPair>& pairs) {
  std::vector<std::pair<uint16_t, uint16_t>> keys;
  keys.reserve(pairs.size());
  for (const auto& p : pairs) {
    check_range(p.xAdvance, -32768, 32767, "GPOS kerning value");
    keys.emplace_back(p.first, p.second);
  }
  std::sort(keys.begin(), keys.end());
  if (auto it = std::adjacent_find(keys.begin(), keys.end()); it != keys.end())
    throw std::runtime_error(
        fmt::format("GPOS: the pair of glyphs {} and {} is kerned twice", it->first, it->second));
}

// Partner rows keyed by the first glyph (sorted), each row sorted by second glyph.
std::map<uint16_t, Row> rows_by_first(const std::vector<KernPair>& pairs) {
  std::map<uint16_t, Row> rows;
  for (const auto& p : pairs) rows[p.first].emplace_back(p.second, p.xAdvance);
  for (auto& [first, row] : rows) std::sort(row.begin(), row.end());
  return rows;
}

std::map<uint16_t, Row> rows_by_second(const std::vector<KernPair>& pairs) {
  std::map<uint16_t, Row> cols;
  for (const auto& p : pairs) cols[p.second].emplace_back(p.first, p.xAdvance);
  for (auto& [second, col] : cols) std::sort(col.begin(), col.end());
  return cols;
}

// Groups glyphs with equal rows; groups come in order of their lowest glyph.
std::vector<std::vector<uint16_t>> group_alike(const std::map<uint16_t, Row>& rows) {
  std::map<Row, size_t> index;
  std::vector<std::vector<uint16_t>> groups;
  for (const auto& [glyph, row] : rows) {
    auto [it, added] = index.emplace(row, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(glyph);
  }
  return groups;
}

// Writes `offset` as an Offset16 at `at`, relative to `base`.
void patch_offset(ByteWriter& w, size_t at, size_t base, std::string_view field) {
  const size_t offset = w.size() - base;
  check_range(static_cast<int64_t>(offset), 0, 0xFFFF, field);
  w.patch_u16(at, static_cast<uint16_t>(offset));
}

struct Lookup {
  int type = 0;
  std::vector<std::vector<uint8_t>> subtables;
};

// The LookupList. Plain: each lookup's subtables right after it, all reached
// by 16-bit offsets. Extended: every lookup as an extension lookup (type 9),
// the lookups and their ExtensionPosFormat1 subtables first, then the real
// subtables, each reached by a 32-bit offset.
std::vector<uint8_t> lookup_list(const std::vector<Lookup>& lookups, bool extended) {
  ByteWriter w;
  w.u16(static_cast<int64_t>(lookups.size()), "LookupList lookupCount");
  w.zeros(2 * lookups.size());
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> pending;  // extension, subtable
  for (size_t i = 0; i < lookups.size(); ++i) {
    patch_offset(w, 2 + 2 * i, 0, "LookupList lookupOffset");
    const size_t lookup = w.size();
    const auto& subtables = lookups[i].subtables;
    w.u16(extended ? 9 : lookups[i].type, "Lookup lookupType");
    w.u16(0, "Lookup lookupFlag");
    w.u16(static_cast<int64_t>(subtables.size()), "Lookup subTableCount");
    const size_t offsets = w.size();
    w.zeros(2 * subtables.size());
    for (size_t k = 0; k < subtables.size(); ++k) {
      patch_offset(w, offsets + 2 * k, lookup, "Lookup subtableOffset");
      if (!extended) {
        w.bytes(subtables[k]);
        continue;
      }
      pending.emplace_back(w.size(), &subtables[k]);
      w.u16(1, "ExtensionPos format");
      w.u16(lookups[i].type, "ExtensionPos extensionLookupType");
      w.u32(0, "ExtensionPos extensionOffset");
    }
  }
  for (const auto& [ext, subtable] : pending) {
    const size_t offset = w.size() - ext;
    check_range(static_cast<int64_t>(offset), 0, 0xFFFFFFFF, "ExtensionPos extensionOffset");
    w.patch_u32(ext + 4, static_cast<uint32_t>(offset));
    w.bytes(*subtable);
  }
  return w.take();
}

// Plain lookups while every subtable lies within 16-bit reach of its
// lookup; extension lookups once they do not.
std::vector<uint8_t> serialize_lookup_list(const std::vector<Lookup>& lookups) {
  try {
    return lookup_list(lookups, false);
  } catch (const std::runtime_error&) {
    return lookup_list(lookups, true);
  }
}

}  // namespace

std::vector<uint8_t> serialize_coverage(const std::vector<uint16_t>& glyphs) {
  std::vector<std::pair<uint16_t, uint16_t>> ranges;
  for (uint16_t g : glyphs) {
    if (!ranges.empty() && ranges.back().second + 1 == g)
      ranges.back().second = g;
    else
      ranges.emplace_back(g, g);
  }
  ByteWriter w;
  if (2 * glyphs.size() <= 6 * ranges.size()) {
    w.u16(1, "Coverage format");
    w.u16(static_cast<int64_t>(glyphs.size()), "Coverage glyphCount");
    for (uint16_t g : glyphs) w.u16(g, "Coverage glyph");
  } else {
    w.u16(2, "Coverage format");
    w.u16(static_cast<int64_t>(ranges.size()), "Coverage rangeCount");
    int64_t index = 0;
    for (auto [start, end] : ranges) {
      w.u16(start, "Coverage startGlyphID");
      w.u16(end, "Coverage endGlyphID");
      w.u16(index, "Coverage startCoverageIndex");
      index += end - start + 1;
    }
  }
  return w.take();
}

std::vector<uint8_t> serialize_class_def(const std::map<uint16_t, uint16_t>& classes) {
  struct Range {
    uint16_t start, end, cls;
  };
  std::vector<Range> ranges;
  for (auto [g, cls] : classes) {
    if (cls == 0) continue;
    if (!ranges.empty() && ranges.back().end + 1 == g && ranges.back().cls == cls)
      ranges.back().end = g;
    else
      ranges.push_back({g, g, cls});
  }
  ByteWriter w;
  const size_t span = ranges.empty() ? 0 : ranges.back().end - ranges.front().start + 1;
  if (!ranges.empty() && 6 + 2 * span <= 4 + 6 * ranges.size()) {
    w.u16(1, "ClassDef format");
    const uint16_t start = ranges.front().start;
    w.u16(start, "ClassDef startGlyphID");
    w.u16(static_cast<int64_t>(span), "ClassDef glyphCount");
    for (size_t i = 0; i < span; ++i) {
      auto it = classes.find(static_cast<uint16_t>(start + i));
      w.u16(it == classes.end() ? 0 : it->second, "ClassDef class");
    }
  } else {
    w.u16(2, "ClassDef format");
    w.u16(static_cast<int64_t>(ranges.size()), "ClassDef classRangeCount");
    for (const auto& r : ranges) {
      w.u16(r.start, "ClassDef startGlyphID");
      w.u16(r.end, "ClassDef endGlyphID");
      w.u16(r.cls, "ClassDef class");
    }
  }
  return w.take();
}

std::vector<uint8_t> serialize_pair_pos_format1(const std::vector<KernPair>& pairs) {
  const auto rows = rows_by_first(pairs);
  std::vector<uint16_t> firsts;
  for (const auto& [first, row] : rows) firsts.push_back(first);

  ByteWriter w;
  w.u16(1, "PairPos format");
  const size_t coverage_at = w.size();
  w.u16(0, "PairPos coverageOffset");
  w.u16(kValueFormatXAdvance, "PairPos valueFormat1");
  w.u16(0, "PairPos valueFormat2");
  w.u16(static_cast<int64_t>(rows.size()), "PairPos pairSetCount");
  const size_t sets_at = w.size();
  w.zeros(2 * rows.size());
  patch_offset(w, coverage_at, 0, "PairPos coverageOffset");
  w.bytes(serialize_coverage(firsts));
  size_t i = 0;
  for (const auto& [first, row] : rows) {
    patch_offset(w, sets_at + 2 * i++, 0, "PairPos pairSetOffset");
    w.u16(static_cast<int64_t>(row.size()), "PairSet pairValueCount");
    for (auto [second, value] : row) {
      w.u16(second, "PairValueRecord secondGlyph");
      w.i16(value, "PairValueRecord xAdvance");
    }
  }
  return w.take();
}

std::vector<uint8_t> serialize_pair_pos_format2(const std::vector<KernPair>& pairs) {
  const auto rows = rows_by_first(pairs);
  auto first_groups = group_alike(rows);
  auto second_groups = group_alike(rows_by_second(pairs));

  // The largest group of first glyphs needs no ClassDef entries as class 0.
  auto largest = std::max_element(first_groups.begin(), first_groups.end(),
                                  [](const auto& a, const auto& b) { return a.size() < b.size(); });
  std::rotate(first_groups.begin(), largest, largest + 1);

  std::map<uint16_t, uint16_t> class1, class2;
  for (size_t c = 0; c < first_groups.size(); ++c)
    for (uint16_t g : first_groups[c]) class1[g] = static_cast<uint16_t>(c);
  for (size_t c = 0; c < second_groups.size(); ++c)
    for (uint16_t g : second_groups[c]) class2[g] = static_cast<uint16_t>(c + 1);
  const size_t class1Count = first_groups.size();
  const size_t class2Count = second_groups.size() + 1;

  std::vector<int> matrix(class1Count * class2Count, 0);
  for (const auto& p : pairs) matrix[class1[p.first] * class2Count + class2[p.second]] = p.xAdvance;

  std::vector<uint16_t> firsts;
  for (const auto& [first, row] : rows) firsts.push_back(first);

  ByteWriter w;
  w.u16(2, "PairPos format");
  const size_t coverage_at = w.size();
  w.u16(0, "PairPos coverageOffset");
  w.u16(kValueFormatXAdvance, "PairPos valueFormat1");
  w.u16(0, "PairPos valueFormat2");
  const size_t class_defs_at = w.size();
  w.u16(0, "PairPos classDef1Offset");
  w.u16(0, "PairPos classDef2Offset");
  w.u16(static_cast<int64_t>(class1Count), "PairPos class1Count");
  w.u16(static_cast<int64_t>(class2Count), "PairPos class2Count");
  for (int v : matrix) w.i16(v, "Class2Record xAdvance");
  patch_offset(w, coverage_at, 0, "PairPos coverageOffset");
  w.bytes(serialize_coverage(firsts));
  for (uint16_t g : first_groups.front()) class1.erase(g);  // class 0 is not listed
  patch_offset(w, class_defs_at, 0, "PairPos classDef1Offset");
  w.bytes(serialize_class_def(class1));
  patch_offset(w, class_defs_at + 2, 0, "PairPos classDef2Offset");
  w.bytes(serialize_class_def(class2));
  return w.take();
}

std::vector<uint8_t> serialize_gpos(const GposTable& gpos) {
  std::vector<KernPair> pairs;
  for (const auto& p : gpos.pairs)
    if (p.xAdvance != 0) pairs.push_back(p);
  check_pairs(pairs);

  // The features in tag order, one lookup each: 'kern' (pair adjustment)
  // whenever the table is written without marks or with pairs, 'mark'
  // (mark-to-base) when there are marks, 'mkmk' (mark-to-mark) when marks
  // also stack.
  const bool with_marks = !gpos.marks.empty();
  const bool with_mkmk = with_marks && !gpos.markMarks.empty();
  const bool with_kern = !with_marks || !pairs.empty();
  std::vector<const char*> features;
  if (with_kern) features.push_back("kern");
  if (with_marks) features.push_back("mark");
  if (with_mkmk) features.push_back("mkmk");
  const size_t n = features.size();

  ByteWriter w;
  w.u16(1, "GPOS majorVersion");
  w.u16(0, "GPOS minorVersion");
  w.u16(0, "GPOS scriptListOffset");
  w.u16(0, "GPOS featureListOffset");
  w.u16(0, "GPOS lookupListOffset");

  // ScriptList: DFLT, cyrl, latn (sorted by tag), each with a default
  // LangSys that uses every feature and no other language system.
  patch_offset(w, 4, 0, "GPOS scriptListOffset");
  const size_t script_list = w.size();
  static constexpr const char* kScripts[] = {"DFLT", "cyrl", "latn"};
  w.u16(3, "ScriptList scriptCount");
  for (const char* tag : kScripts) {
    w.tag(tag);
    w.u16(0, "ScriptRecord scriptOffset");
  }
  for (size_t i = 0; i < 3; ++i) {
    patch_offset(w, script_list + 2 + 6 * i + 4, script_list, "ScriptRecord scriptOffset");
    w.u16(4, "Script defaultLangSysOffset");  // the LangSys follows at once
    w.u16(0, "Script langSysCount");
    w.u16(0, "LangSys lookupOrderOffset");
    w.u16(0xFFFF, "LangSys requiredFeatureIndex");
    w.u16(static_cast<int64_t>(n), "LangSys featureIndexCount");
    for (size_t f = 0; f < n; ++f) w.u16(static_cast<int64_t>(f), "LangSys featureIndex");
  }

  // FeatureList: feature f uses lookup f.
  patch_offset(w, 6, 0, "GPOS featureListOffset");
  w.u16(static_cast<int64_t>(n), "FeatureList featureCount");
  for (size_t f = 0; f < n; ++f) {
    w.tag(features[f]);
    w.u16(static_cast<int64_t>(2 + 6 * n + 6 * f), "FeatureRecord featureOffset");
  }
  for (size_t f = 0; f < n; ++f) {
    w.u16(0, "Feature featureParamsOffset");
    w.u16(1, "Feature lookupIndexCount");
    w.u16(static_cast<int64_t>(f), "Feature lookupListIndex");
  }

  // The lookups: 'kern' (pair adjustment; no subtable when there are no
  // pairs), 'mark' (mark to base, split by bases when one subtable cannot
  // hold them) and 'mkmk' (mark to mark).
  std::vector<Lookup> lookups;
  if (with_kern) {
    Lookup kern{2, {}};
    if (!pairs.empty()) {
      // Format 1 cannot hold very many pairs; format 2 then serves alone.
      std::vector<uint8_t> f1;
      try {
        f1 = serialize_pair_pos_format1(pairs);
      } catch (const std::runtime_error&) {
        if (!with_marks) throw;
      }
      auto f2 = serialize_pair_pos_format2(pairs);
      kern.subtables.push_back(f1.empty() || f2.size() < f1.size() ? std::move(f2) : std::move(f1));
    }
    lookups.push_back(std::move(kern));
  }
  if (with_marks) lookups.push_back({4, serialize_mark_base_subtables(gpos.marks)});
  if (with_mkmk) lookups.push_back({6, {serialize_mark_mark_pos(gpos.markMarks)}});

  patch_offset(w, 8, 0, "GPOS lookupListOffset");
  w.bytes(serialize_lookup_list(lookups));
  return w.take();
}

}  // namespace opentype
