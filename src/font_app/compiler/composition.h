// Accented letters built from a base letter and marks drawn once.
//
// Every letter of Latin-1 Supplement, Latin Extended-A and -B, Latin
// Extended Additional and the Cyrillic blocks whose canonical decomposition
// is a drawn base plus marks the sheets provide is composed, unless the
// sheets draw it. The combining marks U+0300-U+036F whose mark is drawn
// become zero-width mark glyphs, attached to every letter through the
// feature 'mark'; a mark above typed after another mark above stacks on it
// through the feature 'mkmk', as in the composed letters. A letter with
// marks of its own (composed, or drawn with a drawn base letter) takes a
// further mark above over its marks above, as the next of them would
// stack, and one below under its marks below. Nothing is
// planned for sheets that draw no mark.
//
// Placement, in font units, from the outlines as the font holds them (a
// contour of one point draws no ink and is not measured):
//  - above: the mark's attachment point (its middle; for the acute, the
//    grave and the double acute the middle of its lower end, over capitals
//    three quarters of the way there) over the middle of the ink in the
//    base's top zone (its top fifth of an x-height; over upright small
//    letters halfway to the middle of their middle band, a third to two
//    thirds of the x-height up, unless that band lies wholly left of the top
//    zone's middle, as c's and r's do), keeping the gap drawn
//    between the mark and the x-height over small letters. Marks above
//    share one line: once five are drawn, a mark whose middle is drawn
//    higher than the line near the lowest of their middles (15 % up their
//    order) comes down to it (a mark taller than three quarters of them
//    counts by the middle of its lower part as tall as those). Over a taller base the mark rises by
//    the base's height above the x-height less a part of that gap (capitals' marks sit lower); a
//    `.cap` variant over a capital sits as drawn over the capital height. A small letter with a
//    descender rising a little and narrowly over the x-height (the ear of g: under 0.3 of an
//    x-height, under half its width) is not taller: its marks stay at their drawn height, centred
//    over its middle band. Further marks stack above with a third of their gap (Vietnamese: an
//    acute or hook at a circumflex's right end, a grave at its left, two thirds up its height).
//    Rises follow the slant measured on I or l. In a slanted drawing a mark over a small letter
//    without a descender centres halfway between the top zone's middle and the ink box's middle,
//    each carried along the slant; the caron attaches at its point (its middle less half its height
//    times the slope).
//  - below: the cedilla and the dot below centred under the middle of the
//    ink in the base's bottom zone (in a slanted drawing, a dot below a
//    small letter under the middle of its body, a third to two thirds of the
//    x-height up, carried along the slant); the ogonek under the lowest ink of a
//    round bottom, else with its top at the right edge of the rightmost
//    stem just above the baseline (above the serifs); as drawn under the
//    baseline. A dot drawn above hangs 0.16 of an x-height under the
//    baseline; the comma below (ș ț and the Latvian ķ ļ ņ ŗ ģ) is
//    the comma glyph hung under the baseline (turned over g), following
//    the slant down to its head (its top quarter).
//  - the horn at the right of the top zone; the vertical caron of ď ľ ť Ľ
//    (caron.alt, else the right single quote) right of the stem top.
//  - i and j (and Cyrillic і ј) take marks above without their dot: ı and ȷ
//    as drawn, else derived by leaving out the contours above the x-height
//    (then mapped as ı and ȷ themselves).
// A composed letter keeps its base's advance and side bearings and kerns as
// its base. The setting "mark_offsets" moves the marks of one letter.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font_app/compiler/metrics.h"
#include "opentype/font_builder.h"
#include "opentype/outline_sink.h"

namespace font_builder {

// An outline in font units as the pen verbs drew it.
struct Outline {
  struct Op {
    char verb;  // 'M', 'L', 'C', 'Z' (close), 'E' (end open)
    opentype::Point p[3];
  };
  std::vector<Op> ops;
  bool empty() const { return ops.empty(); }
};

class OutlineRecorder : public opentype::OutlineSink {
 public:
  void moveTo(opentype::Point p) override { out.ops.push_back({'M', {p, {}, {}}}); }
  void lineTo(opentype::Point p) override { out.ops.push_back({'L', {p, {}, {}}}); }
  void curveTo(opentype::Point a, opentype::Point b, opentype::Point c) override {
    out.ops.push_back({'C', {a, b, c}});
  }
  void closePath() override { out.ops.push_back({'Z', {}}); }
  void endPath() override { out.ops.push_back({'E', {}}); }
  Outline out;
};

// Feeds `o` to `pen`, moved by (dx, dy) after turning it half round when `turned`.
void replay(const Outline& o, opentype::OutlineSink& pen, int64_t dx = 0, int64_t dy = 0,
            bool turned = false);

// Bounds over all points, control points included; nullopt when empty.
struct OutlineBox {
  double xmin, ymin, xmax, ymax;
};
std::optional<OutlineBox> outline_box(const Outline& o);

// A glyph the sheets draw, as the font holds it.
struct DrawnShape {
  char32_t cp = 0;
  Outline outline;
  int advance = 0;
};
using DrawnShapes = std::map<std::string, DrawnShape>;  // by glyph name

struct PlacedPart {
  std::string glyph;  // the component's glyph name
  std::shared_ptr<const Outline> outline;
  int dx = 0, dy = 0;
  bool turned = false;
};

struct PlannedGlyph {
  enum class Kind { Dotless, Composed, Mark };
  Kind kind = Kind::Composed;
  char32_t cp = 0;
  std::string name;
  int advance = 0;
  // Composed letters and marks made of other glyphs: the parts, the base
  // (or the mark's source) first. Dotless letters, and marks the sheets
  // draw as combining characters: their own outline.
  std::vector<PlacedPart> parts;
  std::shared_ptr<const Outline> own;
  bool replaces_drawn = false;  // a combining character the sheets draw
  std::string base_glyph;       // the glyph it kerns as (none for marks)
  std::string recipe;           // "e + ´"
};

struct CompositionPlan {
  std::vector<PlannedGlyph> glyphs;  // dotless, then composed by code point, then marks
  opentype::MarkPositioning marks;
  bool empty() const { return glyphs.empty(); }
};

// The drawn heights in font units (stated_heights).
struct ZoneHeights {
  int x_height = 0;
  int cap_height = 0;
};

// The plan for the drawn glyphs. `cmap` is the character map of the drawn
// glyphs (case partners included); `config` gives "mark_offsets". A bad
// "mark_offsets" throws std::invalid_argument.
CompositionPlan plan_composition(const DrawnShapes& drawn, const opentype::CharacterMap& cmap,
                                 const FontMetrics& m, ZoneHeights heights,
                                 const settings::FontSettings& config);

// The composed letters the sheets would get, by code point, with their
// recipe ("e + ´"), from the characters drawn alone (no outlines): what the
// glyph list and the coverage count show.
std::map<char32_t, std::string> composable_letters(const std::vector<char32_t>& drawn);

// Whether the code point is a combining mark the compiler can attach.
bool is_attachable_mark(char32_t cp);

}  // namespace font_builder
