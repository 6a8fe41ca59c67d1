// Glyph records: the outline segments of one glyph, the glyph itself, and the
// insertion-ordered collection of glyphs keyed by character.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace svg_parser {

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point&) const = default;
};

// One absolute path segment. cmd is 'M' (one point), 'L' (one point),
// 'C' (control 1, control 2, end) or 'Z' (no points).
struct Segment {
  char cmd = 'M';
  std::vector<Point> points;
  bool operator==(const Segment&) const = default;
};

// Outline bounds: xmin, ymin, xmax, ymax in SVG units (y grows downwards).
using BBox = std::array<double, 4>;

struct GlyphInfo {
  std::string char_;         // one code point, UTF-8
  char32_t unicode_val = 0;  // its code point
  std::string path_data;     // the d attribute as read
  std::vector<Segment> segments;
  BBox bbox{0.0, 0.0, 0.0, 0.0};
  int row = 0;
  double row_baseline = 0.0;
};

// Map from character to glyph that keeps insertion order; keys are unique
// and an entry, once added, is never replaced.
class GlyphCollection {
 public:
  // Adds `glyph` under its char_ unless that key exists; returns whether added.
  bool add(GlyphInfo glyph) {
    auto [it, inserted] = index_.try_emplace(glyph.char_, glyphs_.size());
    if (!inserted) return false;
    glyphs_.push_back(std::move(glyph));
    return true;
  }
  bool contains(const std::string& ch) const { return index_.count(ch) != 0; }
  const GlyphInfo* find(const std::string& ch) const {
    auto it = index_.find(ch);
    return it == index_.end() ? nullptr : &glyphs_[it->second];
  }
  GlyphInfo* find(const std::string& ch) {
    auto it = index_.find(ch);
    return it == index_.end() ? nullptr : &glyphs_[it->second];
  }
  size_t size() const { return glyphs_.size(); }
  bool empty() const { return glyphs_.empty(); }

  // Walks in insertion order.
  auto begin() const { return glyphs_.begin(); }
  auto end() const { return glyphs_.end(); }
  auto begin() { return glyphs_.begin(); }
  auto end() { return glyphs_.end(); }

 private:
  std::vector<GlyphInfo> glyphs_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace svg_parser
