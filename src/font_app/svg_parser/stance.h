// How a character normally stands on its row's baseline. Rows are found
// from the glyphs' whole extent, and a row's baseline from the glyphs that
// stand on it; knowing the character tells which glyphs those are.
#pragma once

namespace svg_parser {

enum class Stance {
  Flat,      // a flat bottom on the baseline: H x n 1 7 Н п
  Round,     // stands on the baseline but may overshoot it: O o 0 3 С о . v №
  Descends,  // reaches below the baseline: g p y у р ф ц щ д, and often Q J ( ) ,
  High,      // floats near the cap height: ' " * ° ^ `
  Middle,    // floats about half the x-height up: - = + « » ~
  Low,       // lies below the baseline: _, and marks that hang under it: ¸ ˛
  Above,     // an accent mark over a small letter, just above the x-height: ` ´ ˆ ¨ ˇ ˜
  AboveCap,  // an accent mark's capital form (acute.cap), just above the cap height
  Unknown,   // anything else
};

// The stance of `c`. Accented letters take their base letter's stance,
// unless a mark below the letter (cedilla, ogonek, comma or dot below)
// makes them descend. Letters and digits not listed take Flat. Accent marks
// (spacing, combining, and the private code points of their variants) take
// Above, Low for the marks below, AboveCap for capital forms and High for
// the vertical caron (caron.alt), which stands beside an ascender's top.
Stance stance_of(char32_t c);

// Whether `c` is a small letter whose top is the x-height (no ascender, no
// accent): a c e m n o r s u v w x z, а в г е ж и к л м н о п с т х ч ш ь э ю я.
bool is_x_height_letter(char32_t c);

// Whether `c` is one of the capitals whose flat top marks the cap height: H I E T Н П Т.
bool is_flat_topped_capital(char32_t c);

}  // namespace svg_parser
