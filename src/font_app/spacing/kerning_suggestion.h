// Suggested kerning: pairs are set as the font sets them now (after the
// spacing) and measured on horizontal scan lines; a pair that stands more
// open than the reference pairs of its letters' groups (HH, HO, OH, OO for
// capitals; nn, no, on, oo for small letters; the Cyrillic Н О н о where
// the Latin letters are not drawn; a mix for a capital before a small
// letter) is moved closer until it matches them.
//
// The optical gap of a pair: on every scan line of the pair's zone (up to
// the capital height when a capital, digit or other glyph takes part, else
// up to the x-height) the white between the two glyphs; on a line where
// either glyph has no ink the white is only as deep as the nearer lines
// allow at 45 degrees (under the arm of T, above the period); each line
// capped at `reach`; then the harmonic mean of the lines, so the narrow
// places weigh most, as they do for the eye.
//
// The pair moves `strength` of the way to the target, and never by more
// than `room_share` of its closing room: how far the two shapes could fit
// into each other beyond their extremes. The spacing has already paid for
// the shallow white beside every side; what is left to kerning is white
// the other glyph can reach into (under the arm of T, between the slants
// of A and V), not white that only looks open beside a straight side.
#pragma once

#include <string>
#include <vector>

#include "font_app/compiler/kerning.h"
#include "font_app/spacing/measured_font.h"

namespace font_builder {

struct KerningParams {
  // White counts up to this far on a line, as a fraction of the capital height.
  double reach = 0.35;
  // A pair is kerned when its gap exceeds the reference gap times this.
  double openness = 1.15;
  // Values smaller than this (as a fraction of the capital height) are too
  // small to see and left out; larger ones are capped at max_value.
  double min_value = 0.03;
  double max_value = 0.20;
  // Beside a punctuation mark a letter comes no closer than its side stands
  // back over the mark's height, less this fraction of its width or its
  // height, whichever is less (what a round side stands back; see
  // punctuation_limit).
  double round_recess = 0.15;
  // A pair is moved this share of the way to its target: the gap on scan
  // lines counts open white that the eye partly forgives, and text faces
  // kern about four fifths of what it asks. Taken within 0.05 to 1.
  double strength = 0.8;
  // A pair comes together by no more than this share of its closing room
  // (see closing_room): shapes that fit into each other (AV, To, P.) take
  // kerning; a side whose extreme meets the other's on some line (HO, Th,
  // KH) none, however open the pair looks; shapes that barely fit (ro, ox)
  // little.
  double room_share = 0.5;
  // Beside a taller glyph, a small letter's closing room is taken below
  // this share of the x-height from its top (see closing_room).
  double tuck = 0.15;
};

// The built-in pairs that want kerning in most designs, Latin and Cyrillic.
const std::vector<std::u32string>& critical_pairs();

// The pairs of neighbouring characters in `text` (blanks and line breaks
// separate words), each once, in order of appearance.
std::vector<std::u32string> pairs_of_text(const std::u32string& text);

// A value for each pair whose two characters the font has (through the
// character map, so a case partner measures as its glyph; of pairs that
// reach the same two glyphs only the first); pairs whose value is too small
// to see are left out. Values are whole font units,
// never positive.
std::vector<KerningEntry> suggest_kerning(const MeasuredFont& font,
                                          const std::vector<std::u32string>& pairs,
                                          const KerningParams& params);

// The optical gap of two measured glyphs set with `kern` between them.
double optical_gap(const MeasuredFont& font, const MeasuredGlyph& left, const MeasuredGlyph& right,
                   double kern, const KerningParams& params);

// How far two glyphs could come together beyond their facing extremes: over
// the scan lines of the pair's zone, the least sum of how far the two
// facing sides stand back from their extremes on one line (45-degree fill
// where a glyph has no ink, as in optical_gap), at most `reach` of the
// capital height. A small letter beside a taller glyph counts only below
// its top band (`tuck` of the x-height): the top of y slips under the arm
// of T. 0 for H beside H or O; the depth of the overlap for A beside V.
// Font units; independent of the bearings.
double closing_room(const MeasuredFont& font, const MeasuredGlyph& left, const MeasuredGlyph& right,
                    const KerningParams& params);

}  // namespace font_builder
