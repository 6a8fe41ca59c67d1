#!/usr/bin/python3
"""How close composed letters come to a real font's own precomposed ones.

    /usr/bin/python3 tools/measure_mark_placement.py KESTRELLE_BUILD FONT [--list]

Draws glyph sheets from FONT (its letters, its spacing marks named by their
words, the comma and the right quote) with the sheet drawing tools, builds
them with kestrelle-build at the font's own units per em and capital height,
and compares every letter Kestrelle composed with the font's precomposed
letter: the marks are the contours that are not the base's, and their ink
box is measured from the base's ink box. A letter counts as placed when its
marks lie within 3 % of the em across and 4 % up or down. Letters whose
marks the font merges with the base (or draws in another number of
contours) cannot be told apart and are left out of the count.
"""

import json
import os
import subprocess
import sys
import tempfile

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sheet_drawing import (CYRILLIC_CAPITALS, CYRILLIC_SMALL, LATIN_CAPITALS,  # noqa: E402
                           LATIN_SMALL, NAMED, Layout, build_sheet)

MARKS = {
    "`": "grave", "\u00b4": "acute", "\u02c6": "circumflex", "\u02dc": "smalltilde",
    "\u00a8": "dieresis", "\u02c7": "caron", "\u02d8": "breve", "\u02da": "ring",
    "\u00af": "macron", "\u02d9": "dotaccent", "\u02dd": "hungarumlaut", "\u00b8": "cedilla",
    "\u02db": "ogonek",
}


COMBINING = dict(zip(MARKS, "\u0300\u0301\u0302\u0303\u0308\u030c\u0306\u030a\u0304\u0307"
                              "\u030b\u0327\u0328"))


def contours(glyph_set, name):
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    out, cur = [], []
    for op, args in pen.value:
        if op == "moveTo" and cur:
            out.append(cur)
            cur = []
        cur.extend(args)
        if op in ("closePath", "endPath"):
            out.append(cur)
            cur = []
    if cur:
        out.append(cur)
    # A contour of one point (an anchor some fonts keep in their marks) has
    # no ink: the sheet keeps it as a bare move, the compiler drops it.
    return [c for c in out if len(set(c)) > 1]


def box(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def split(glyph_set, letter, base):
    """The base's ink box and the marks' ink box inside `letter`, or None."""
    lc = contours(glyph_set, letter)
    bc = contours(glyph_set, base)
    if len(lc) <= len(bc):
        return None
    # The base's contours, matched by shape: the same points up to a move.
    boxes = [box(c) for c in lc]
    base_boxes = [box(c) for c in bc]
    size = lambda b: (round(b[2] - b[0]), round(b[3] - b[1]))  # noqa: E731
    used = set()
    for bb in base_boxes:
        for i, lb in enumerate(boxes):
            if i not in used and abs(size(lb)[0] - size(bb)[0]) <= 2 and \
                    abs(size(lb)[1] - size(bb)[1]) <= 2:
                used.add(i)
                break
        else:
            return None
    base_box = box([p for i, c in enumerate(lc) if i in used for p in c])
    mark_pts = [p for i, c in enumerate(lc) if i not in used for p in c]
    return base_box, box(mark_pts)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    kbuild, font_path = os.path.abspath(argv[0]), argv[1]
    listing = "--list" in argv
    real = TTFont(font_path)
    upm = real["head"].unitsPerEm
    from sheet_drawing import font_cap_height
    cap = round(font_cap_height(real))
    cmap = real.getBestCmap()
    # Each mark as the font places it over small letters: its combining
    # glyph where it has one (spacing marks often stand at their own
    # height), named by the mark's word.
    marks = ""
    named = dict(NAMED)
    for m, word in MARKS.items():
        comb = COMBINING[m]
        if ord(comb) in cmap:
            marks += comb
            named[comb] = word
        elif ord(m) in cmap:
            marks += m
            named[m] = word
    extra = "".join(c for c in ",\u2019\u0131" if ord(c) in cmap)
    with tempfile.TemporaryDirectory() as tmp:
        en, _, _ = build_sheet(real, [LATIN_CAPITALS, LATIN_SMALL, marks + extra], named, "en",
                               "measure", Layout())
        ru, _, _ = build_sheet(real, [CYRILLIC_CAPITALS, CYRILLIC_SMALL, "\u0456\u0458"], {},
                               "ru", "measure", Layout())
        os.makedirs(os.path.join(tmp, "svg"))
        for name, text in (("en", en), ("ru", ru)):
            with open(os.path.join(tmp, "svg", name + ".svg"), "w", encoding="utf-8") as f:
                f.write(text)
        config = {"family_name": "Measure", "svg_en": "./svg/en.svg", "svg_ru": "./svg/ru.svg",
                  "output_dir": "./out/", "upm": upm, "cap_height": cap,
                  "scale_basis": "capitals"}
        with open(os.path.join(tmp, "config.json"), "w") as f:
            json.dump(config, f)
        subprocess.run([kbuild], cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        ours = TTFont(os.path.join(tmp, "out", "Measure-Regular.ttf"))
        ours_gs, real_gs = ours.getGlyphSet(), real.getGlyphSet()
        ours_cmap = ours.getBestCmap()
        glyf = ours["glyf"]
        placed = counted = skipped = 0
        for cp in sorted(ours_cmap):
            name = ours_cmap[cp]
            g = glyf[name]
            if not g.isComposite() or cp not in cmap:
                continue
            base = g.components[0].glyphName
            base_cp = next((c for c, n in ours_cmap.items() if n == base), None)
            real_base = cmap.get(base_cp) if base_cp else None
            if real_base is None:
                skipped += 1
                continue
            a = split(ours_gs, name, base)
            b = split(real_gs, cmap[cp], real_base)
            if not a or not b:
                skipped += 1
                continue
            (ob, om), (rb, rm) = a, b
            # Across: the marks' middle from the base's middle; up or down:
            # the marks' nearest edge from the base's top or bottom.
            dx = ((om[0] + om[2]) / 2 - (ob[0] + ob[2]) / 2) - \
                 ((rm[0] + rm[2]) / 2 - (rb[0] + rb[2]) / 2)
            above = om[1] >= ob[3] - 0.3 * (ob[3] - ob[1])
            if above:
                dy = (om[1] - ob[3]) - (rm[1] - rb[3])
            else:
                dy = (om[3] - ob[1]) - (rm[3] - rb[1])
            ok = abs(dx) <= 0.03 * upm and abs(dy) <= 0.04 * upm
            counted += 1
            placed += ok
            if listing:
                print("%s U+%04X dx %+.1f%% dy %+.1f%% %s" % (chr(cp), cp, 100 * dx / upm,
                                                            100 * dy / upm, "" if ok else "OFF"))
        share = 100.0 * placed / counted if counted else 0.0
        print("%s: %d of %d composed letters placed (%.0f %%), %d not comparable" %
              (os.path.basename(font_path), placed, counted, share, skipped))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
