#!/usr/bin/python3
"""Draws the default glyph sheets resources/svg/en.svg and ru.svg from PT Sans.

Run with Debian's Python and python3-fonttools (fonts-paratype provides the
font):

    /usr/bin/python3 tools/make_default_sheets.py [--check]

The sheets are laid out the way designers lay out an alphabet: the capitals
in one row, the small letters in the next (descenders and all), then the
accent marks (Latin), the letters of further languages (Cyrillic), the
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
                           LATIN_SMALL, NAMED, RU_NAMED, Drawn, build_sheet,
                           truth_lines)

FONT_PATH = "/usr/share/fonts/truetype/paratype/PTS55F.ttf"  # PT Sans Regular
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUT_DIR = os.path.join(ROOT, "resources", "svg")
TRUTH_PATH = os.path.join(ROOT, "tests", "fixtures", "sheets", "default-sheets.truth")
CREDIT = ("Generator: tools/make_default_sheets.py of Kestrelle Font Converter. "
          "Outlines of PT Sans Regular, (c) 2009 ParaType Ltd., under the ParaType Free Font "
          "License: see FONT-LICENSE beside this file.")

# The accent marks, each where it sits over a small letter (a cedilla and
# an ogonek under the baseline), named by their words; the compiler builds
# the accented letters from them. caron.alt is PT Sans' vertical caron of
# ď ľ ť Ľ, held by the reader under U+F002E (U+F0000, four code points a
# mark, the caron the twelfth mark, its second variant).
MARKS = [
    "`", "\u00b4", "\u02c6", "\u02c7", "\u02dc", "\u00a8", "\u02da", "\u02d8", "\u00af",
    "\u02d9", "\u02dd", Drawn("caron.l", "caron.alt", 0xF002E), "\u00b8", "\u02db",
]
MARK_WORDS = {
    "`": "grave", "\u00b4": "acute", "\u02c6": "circumflex", "\u02c7": "caron",
    "\u02dc": "smalltilde", "\u00a8": "dieresis", "\u02da": "ring", "\u02d8": "breve",
    "\u00af": "macron", "\u02d9": "dotaccent", "\u02dd": "hungarumlaut", "\u00b8": "cedilla",
    "\u02db": "ogonek",
}

EN_ROWS = [
    # After the alphabets, the letters no accent gives: Æ Ð Đ Ə Ħ Ł Ø Œ Þ ẞ
    # and æ ð đ ə ħ ı ł ø œ þ ß.
    LATIN_CAPITALS + "\u00c6\u00d0\u0110\u018f\u0126\u0141\u00d8\u0152\u00de\u1e9e",
    LATIN_SMALL + "\u00e6\u00f0\u0111\u0259\u0127\u0131\u0142\u00f8\u0153\u00fe\u00df",
    MARKS,
    "0123456789.,:;!?'\"-&#%*+=\u2026\u201c\u201d\u2018\u2019\u02bb\u02bc\u00ab\u00bb<>()",
    "~^\u00b0\u2022\u00b7\u00b1\u00d7\u00f7\u2248\u2260\u2264\u2265\u00a3\u20ac\u00a5\u00ae"
    "\u2122\u00a7\u2030",
]

# The letters of the Cyrillic languages beyond Russian that no accent gives
# (Serbian, Macedonian, Ukrainian, Kazakh, Kyrgyz, Tatar, Tajik, Uzbek,
# Azerbaijani, Mongolian, Sakha, Ossetic, Chechen), capitals and small
# letters in the same order.
CYRILLIC_EXTRA_CAPITALS = (
    "\u0402\u0408\u0409\u040a\u040b\u040f\u0405\u0404\u0406\u0407\u0490\u0492\u049a"
    "\u04a2\u04ae\u04b0\u04ba\u04d8\u04e8\u04b2\u04b6\u0496\u0494\u04a4\u049c\u04b8"
    "\u04d4\u04c0")
CYRILLIC_EXTRA_SMALL = (
    "\u0452\u0458\u0459\u045a\u045b\u045f\u0455\u0454\u0456\u0457\u0491\u0493\u049b"
    "\u04a3\u04af\u04b1\u04bb\u04d9\u04e9\u04b3\u04b7\u0497\u0495\u04a5\u049d\u04b9"
    "\u04d5\u04cf")

RU_ROWS = [
    CYRILLIC_CAPITALS,
    CYRILLIC_SMALL,
    CYRILLIC_EXTRA_CAPITALS,
    CYRILLIC_EXTRA_SMALL,
    "0123456789\u2116\u2014\u2013\u20bd.:!?'\"\u00ab\u00bb",
]

# Letters PT Sans lacks but draws under another code point: the Latin
# schwa as its Cyrillic one, the turned comma ʻ as the left quote ‘ (as it
# draws the apostrophe ʼ as the right quote ’).
STAND_INS = {"\u0259": "\u04d9", "\u018f": "\u04d8", "\u02bb": "\u2018"}

DUPLICATE_SUFFIX = {"\u0435": "\u0435_000001"}  # Cyrillic small ie, as editors rename a clash


def main():
    check_only = "--check" in sys.argv[1:]
    font = TTFont(FONT_PATH)
    ok = True
    outputs = []
    truth = []
    for sheet, rows, named, title in (
        ("en", EN_ROWS, {**NAMED, **MARK_WORDS}, "Kestrelle default sheet: Latin"),
        ("ru", RU_ROWS, RU_NAMED, "Kestrelle default sheet: Cyrillic"),
    ):
        text, paths, em = build_sheet(font, rows, named, title, CREDIT,
                                      duplicate_suffix=DUPLICATE_SUFFIX, stand_ins=STAND_INS)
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
