#!/usr/bin/python3
"""Draws the default glyph sheets resources/svg/en.svg and ru.svg from PT Sans.

Run with Debian's Python and python3-fonttools (fonts-paratype provides the
font):

    /usr/bin/python3 tools/make_default_sheets.py [--check]

The sheets are laid out the way designers lay out an alphabet: the capitals
in one row, the small letters in the next (descenders and all), then the
digits and punctuation. Beside the sheets it writes
tests/fixtures/sheets/default-sheets.truth, the baseline every glyph was
drawn on, which the tests compare with the rows the reader finds.

--check compares the files on disk with freshly generated ones instead of
writing them.
"""

import os
import sys

from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sheet_drawing import (CYRILLIC_CAPITALS, CYRILLIC_SMALL, LATIN_CAPITALS,  # noqa: E402
                           LATIN_SMALL, NAMED, RU_NAMED, build_sheet, truth_lines)

FONT_PATH = "/usr/share/fonts/truetype/paratype/PTS55F.ttf"  # PT Sans Regular
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUT_DIR = os.path.join(ROOT, "resources", "svg")
TRUTH_PATH = os.path.join(ROOT, "tests", "fixtures", "sheets", "default-sheets.truth")
CREDIT = ("Generator: tools/make_default_sheets.py of Kestrelle Font Converter. "
          "Outlines of PT Sans Regular, (c) 2009 ParaType Ltd., under the ParaType Free Font "
          "License: see FONT-LICENSE beside this file.")

EN_ROWS = [
    LATIN_CAPITALS,
    LATIN_SMALL,
    "0123456789.,:;!?'\"-&#%*+=\u2026\u201c\u201d\u2018\u2019\u00ab\u00bb<>()",
    "~^`\u00b0\u2022\u00b1\u00d7\u00f7\u2248\u2260\u2264\u2265\u00a3\u20ac\u00a5\u00ae\u2122\u00a7\u2030",
    # The marks the compiler builds accented letters from, and the letters
    # no decomposition gives.
    "\u00b4\u02c6\u02dc\u00a8\u02c7\u02d8\u02da\u00af\u02d9\u02dd\u00b8\u02db\u02bc"
    "\u0131\u0142\u00f8\u0111\u00df\u00e6\u0153\u0141\u00d8\u0110\u00c6\u0152"
    "\u00f0\u00d0\u0127\u0126\u00de\u00fe\u0167\u0166\u0138\u00b7\u1e9e\u02bb",
]

# Marks by their words, as a designer names them.
MARK_NAMED = {
    "\u00b4": "acute", "\u02c6": "circumflex", "\u02dc": "smalltilde", "\u00a8": "dieresis",
    "\u02c7": "caron", "\u02d8": "breve", "\u02da": "ring", "\u00af": "macron",
    "\u02d9": "dotaccent", "\u02dd": "hungarumlaut", "\u00b8": "cedilla", "\u02db": "ogonek",
}

RU_ROWS = [
    CYRILLIC_CAPITALS,
    CYRILLIC_SMALL,
    "0123456789\u0404\u0406\u0407\u0490\u0454\u0456\u0457\u0491\u2116\u2014\u2013\u20bd"
    ".:!?'\"\u00ab\u00bb\u0458\u045f\u040f",
    # Letters of the other Cyrillic alphabets (Serbian, Macedonian,
    # Kazakh, Mongolian, Chechen, ...).
    "\u0455\u0405\u0408\u0459\u0409\u045a\u040a\u0452\u0402\u045b\u040b\u04e9\u04e8"
    "\u04af\u04ae\u04bb\u04ba\u04d9\u04d8\u04cf",
]

DUPLICATE_SUFFIX = {"\u0435": "\u0435_000001"}  # Cyrillic small ie, as editors rename a clash


def main():
    check_only = "--check" in sys.argv[1:]
    font = TTFont(FONT_PATH)
    ok = True
    outputs = []
    truth = []
    for sheet, rows, named, title in (
        ("en", EN_ROWS, {**NAMED, **MARK_NAMED}, "Kestrelle default sheet: Latin"),
        ("ru", RU_ROWS, RU_NAMED, "Kestrelle default sheet: Cyrillic"),
    ):
        text, paths, em = build_sheet(font, rows, named, title, CREDIT,
                                      duplicate_suffix=DUPLICATE_SUFFIX)
        outputs.append((os.path.join(OUT_DIR, sheet + ".svg"), text))
        truth += truth_lines(sheet, paths, em)
        print("%s.svg: %d glyphs in %d rows" % (sheet, len(paths), len(rows)))
    outputs.append((TRUTH_PATH, "\n".join(truth) + "\n"))
    for path, text in outputs:
        if check_only:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    print("%s differs from the generated one" % path)
                    ok = False
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            print("wrote %s" % path)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
