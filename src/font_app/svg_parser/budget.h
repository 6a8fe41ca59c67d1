// What reading one sheet may cost: the work that grows with what a sheet
// asks for rather than with its size (copies made by <use>, curves cut into
// chords, shapes that cross each other, CSS rules matched), counted for each
// glyph and for the whole sheet. A glyph whose work goes over a limit is left
// out with a warning; the other glyphs are read as usual. And the stop flag a
// caller raises to make a long read give up.
#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "geometry/contour.h"

namespace svg_parser {

// The limits stand well above any letter a designer draws (a letter has
// tens of elements and hundreds of segments), and low enough that a sheet
// of a megabyte is read within a couple of seconds and a few hundred MB.
struct ReadLimits {
  // Elements drawn for one glyph, each copy a <use> makes counted: a letter
  // built from shapes has tens, a dense ornament a few thousand.
  size_t glyph_elements = 10'000;
  // The same over the whole sheet: 250 elements for each of a thousand glyphs.
  size_t sheet_elements = 250'000;
  // Path segments of one glyph once its copies are drawn out (arcs and
  // shapes become curves): a letter has hundreds.
  size_t glyph_segments = 100'000;
  // Over the sheet: more than a megabyte of path data can hold on its own.
  size_t sheet_segments = 1'000'000;
  // Polygon vertices of one glyph handed to the union of its shapes: curves
  // cut into chords a tenth of a font unit from the curve give a letter a
  // few thousand.
  size_t union_vertices = 200'000;
  size_t sheet_union_vertices = 1'000'000;
  // Edges of those polygons that cross each other: overlapping parts of a
  // letter cross tens to hundreds of times. The union's work grows faster
  // than their number (an even-odd star of 301 points crosses itself about
  // 44,500 times and takes the union most of a second).
  size_t union_crossings = 50'000;
  size_t sheet_union_crossings = 100'000;
  // Chords of one glyph's stroked paths (a monoline letter has a few hundred).
  size_t stroke_segments = 20'000;
  size_t sheet_stroke_segments = 200'000;
  // CSS rules looked at to style one glyph's elements, and the sheet's: an
  // element meets one to a few rules through its classes, id and name.
  size_t css_matches = 100'000;
  size_t sheet_css_matches = 2'000'000;
};

// How a sheet is read: its limits, and a flag that, once set (from any
// thread), makes the reader give up by throwing ReadStopped.
struct ReadOptions {
  ReadLimits limits;
  const std::atomic<bool>* stop = nullptr;
};

// A read given up because the caller's stop flag was set. Not a failure of
// the sheet: loading passes it on to its caller.
class ReadStopped : public std::runtime_error {
 public:
  ReadStopped() : std::runtime_error("reading the sheet was stopped") {}
};

inline void check_stop(const ReadOptions& options) {
  if (options.stop && options.stop->load(std::memory_order_relaxed)) throw ReadStopped();
}

// The pairs of edges among `polygons` that cross or touch (neighbouring
// edges of one polygon, which share their corner, do not count), counted up
// to one more than `limit`. Looking at more than `max_pairs` pairs of edges
// that lie side by side stops the count too: `too_dense` is then set.
struct CrossingCount {
  size_t crossings = 0;
  bool too_dense = false;
};
CrossingCount count_crossings(const std::vector<geometry::Polygon>& polygons, size_t limit,
                              size_t max_pairs);

// An upper bound of the chords a contour's curves are cut into when they are
// followed within `tolerance` by chords of at most `max_chord` (lines stay
// one chord each), without cutting them.
size_t chords_bound(const geometry::Contour& contour, double tolerance, double max_chord);

}  // namespace svg_parser
