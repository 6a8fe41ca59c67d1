#!/usr/bin/python3
"""Draws an English and a Russian glyph sheet from any font, with the truth.

    /usr/bin/python3 tools/draw_font_sheets.py FONT OUT_DIR [--layout NAME]

Writes OUT_DIR/en.svg, OUT_DIR/ru.svg and OUT_DIR/truth (the baseline each
glyph was drawn on). Layouts, as designers arrange alphabets:
  alphabets  capitals, small letters, then digits and punctuation, a row each
  short      the same characters eight to a row (many rows)
  long       every character of a sheet in one row
"""

import os
import sys

from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sheet_drawing import (CYRILLIC_CAPITALS, CYRILLIC_SMALL, LATIN_CAPITALS,  # noqa: E402
                           LATIN_SMALL, NAMED, RU_NAMED, Layout, build_sheet, truth_lines)

EN = [
    LATIN_CAPITALS,
    LATIN_SMALL,
    "0123456789",
    ".,:;!?'\"-*()[]\u00ab\u00bb\u2116",
]
RU = [
    CYRILLIC_CAPITALS,
    CYRILLIC_SMALL,
    "\u00ab\u00bb\u2116\u2014",
]


def arrange(rows, layout):
    if layout == "alphabets":
        return rows
    text = "".join(rows)
    if layout == "long":
        return [text]
    if layout == "short":
        return [text[i:i + 8] for i in range(0, len(text), 8)]
    raise SystemExit("unknown layout " + layout)


def main(argv):
    args = [a for a in argv if not a.startswith("--layout")]
    layout = "alphabets"
    for i, a in enumerate(argv):
        if a.startswith("--layout="):
            layout = a.split("=", 1)[1]
        elif a == "--layout" and i + 1 < len(argv):
            layout = argv[i + 1]
            args.remove(layout)
    if len(args) != 2:
        print(__doc__)
        return 2
    font_path, out_dir = args
    os.makedirs(out_dir, exist_ok=True)
    font = TTFont(font_path)
    name = os.path.basename(font_path)
    credit = "Drawn by tools/draw_font_sheets.py from %s" % name
    truth = []
    for sheet, rows, named in (("en", EN, NAMED), ("ru", RU, RU_NAMED)):
        text, paths, em = build_sheet(font, arrange(rows, layout), named, "%s %s" % (name, sheet),
                                      credit, Layout())
        with open(os.path.join(out_dir, sheet + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
        truth += truth_lines(sheet, paths, em)
    with open(os.path.join(out_dir, "truth"), "w", encoding="utf-8") as f:
        f.write("\n".join(truth) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
