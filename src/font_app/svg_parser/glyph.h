// Glyph records: the outline segments of one glyph, the glyph itself, and the
// insertion-ordered collection of glyphs keyed by character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/segment.h"

namespace svg_parser {

using geometry::Point;
using geometry::Segment;
using geometry::SegmentPoints;

// Outline bounds: xmin, ymin, xmax, ymax in SVG units (y grows downwards).
using BBox = std::array<double, 4>;

// A message's stable name (message_codes.h) and the values its text names,
// each as text; an empty code for a message that has none.
struct MessageCode {
  std::string code;
  std::vector<std::pair<std::string, std::string>> params;
};

// What could not be drawn as written in one element: the English text and
// its code (the element itself is added where the warning is made).
struct ElementProblem {
  std::string text;
  MessageCode code;
};

struct GlyphInfo {
  std::string char_;         // one code point, UTF-8
  char32_t unicode_val = 0;  // its code point
  std::string path_data;     // the d attribute as read
  std::vector<Segment> segments;
  BBox bbox{0.0, 0.0, 0.0, 0.0};
  int row = 0;
  double row_baseline = 0.0;
  int sheet = 0;  // the sheet it was read from: 0 English, 1 Russian
  // What the sheet draws for this glyph that the outline does not show
  // faithfully, one text per finding ("{element}: {what}").
  std::vector<std::string> warnings;
  // The codes of the warnings: one per text of `warnings`, in its order.
  std::vector<MessageCode> warning_codes;
};

// Map from character to glyph that keeps insertion order; keys are unique
// and an entry, once added, is never replaced. Keys are held apart from the
// glyphs (so changing a glyph's char_ does not lose it) and found through an
// open-addressing table of positions, which keeps a sheet of thousands of
// glyphs in a few contiguous blocks.
class GlyphCollection {
 public:
  // Adds `glyph` under its char_ unless that key exists; returns whether added.
  bool add(GlyphInfo glyph) {
    if ((glyphs_.size() + 1) * 2 > slots_.size()) grow();
    const size_t hash = std::hash<std::string_view>()(glyph.char_);
    size_t slot = probe(glyph.char_, hash);
    if (slots_[slot] != 0) return false;
    slots_[slot] = static_cast<uint32_t>(glyphs_.size() + 1);
    keys_.push_back(glyph.char_);
    glyphs_.push_back(std::move(glyph));
    return true;
  }
  bool contains(const std::string& ch) const { return position(ch) != kNone; }
  const GlyphInfo* find(const std::string& ch) const {
    size_t i = position(ch);
    return i == kNone ? nullptr : &glyphs_[i];
  }
  GlyphInfo* find(const std::string& ch) {
    size_t i = position(ch);
    return i == kNone ? nullptr : &glyphs_[i];
  }
  size_t size() const { return glyphs_.size(); }
  bool empty() const { return glyphs_.empty(); }
  void reserve(size_t n) {
    glyphs_.reserve(n);
    keys_.reserve(n);
  }

  // Walks in insertion order.
  auto begin() const { return glyphs_.begin(); }
  auto end() const { return glyphs_.end(); }
  auto begin() { return glyphs_.begin(); }
  auto end() { return glyphs_.end(); }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The slot that holds `key`, or the empty slot where it would go.
  size_t probe(std::string_view key, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const uint32_t held = slots_[slot];
      if (held == 0 || keys_[held - 1] == key) return slot;
    }
  }
  size_t position(std::string_view key) const {
    if (slots_.empty()) return kNone;
    const uint32_t held = slots_[probe(key, std::hash<std::string_view>()(key))];
    return held == 0 ? kNone : held - 1;
  }
  void grow() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
    for (uint32_t held : old)
      if (held != 0)
        slots_[probe(keys_[held - 1], std::hash<std::string_view>()(keys_[held - 1]))] = held;
  }

  std::vector<GlyphInfo> glyphs_;
  std::vector<std::string> keys_;  // keys_[i] is the key of glyphs_[i]
  std::vector<uint32_t> slots_;    // 0: empty; else a position in glyphs_ plus one
};

}  // namespace svg_parser
