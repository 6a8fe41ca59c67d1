#!/usr/bin/python3
"""Draws the default glyph sheets resources/svg/en.svg and ru.svg from PT Sans.

Run with Debian's Python and python3-fonttools (fonts-paratype provides the
font):

    /usr/bin/python3 tools/make_default_sheets.py [--check]

The sheets look like a vector editor's export: one path per glyph whose id
names its character (the letter itself, a hex escape such as "_x2E_", a word
such as "period", once a duplicate suffix), the glyphs standing in rows, each
row on its own baseline, y growing downwards.

How the rows are filled. The reader finds a row's baseline as the 90th
percentile of the bottoms of the row's glyphs, so a glyph that reaches below
the baseline (g, p, Q, comma, parentheses, Д, у ...) pulls the baseline down
once more than about one glyph in ten of its row does. Every row therefore
holds at most as many descending glyphs as its length allows, and is padded
with glyphs that sit on the baseline or above it. The Russian sheet repeats
the digits and some punctuation, as a full Cyrillic set does; where both
sheets hold a character, the English drawing is used. After writing, the
script reads its own path data back, runs the row detection the way the
reader does, and fails if any glyph lands in the wrong row or any row's
baseline strays from the drawn baseline by more than an overshoot.

--check compares the sheets on disk with freshly generated ones instead of
writing them.
"""

import math
import os
import sys

from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.svgLib.path import parse_path
from fontTools.ttLib import TTFont

FONT_PATH = "/usr/share/fonts/truetype/paratype/PTS55F.ttf"  # PT Sans Regular
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUT_DIR = os.path.join(ROOT, "resources", "svg")

CAP_HEIGHT = 120.0  # SVG units; PT Sans draws its capitals 700 units high
ROW_PITCH = 300.0  # baseline to baseline
MARGIN_X = 60.0
FIRST_BASELINE = 220.0
LETTER_SPACING = 28.0  # added to each advance, SVG units
# How far a row's baseline may sit below the drawn one: the deepest overshoot
# of a round letter (PT Sans: 20 units for Ф, 3.4 SVG units).
OVERSHOOT_TOLERANCE = 3.5

# Rows of the English sheet. Descending glyphs per row: Q , ; | g j | p q y | ( )
EN_ROWS = [
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ.,:;!",
    "abcdefghijklm0123456789",
    "nopqrstuvwxyz?'\"-&#%*+=\u2026\u201c\u201d\u2018\u2019\u00ab\u00bb<>",
    "()~^`\u00b0\u2022\u00b1\u00d7\u00f7\u2248\u2260\u2264\u2265\u00a3\u20ac\u00a5\u00ae\u2122\u00a7\u2030",
]

# Rows of the Russian sheet. Descending glyphs per row: Д Ц Щ | д р у | ф ц щ
RU_ROWS = [
    "\u0410\u0411\u0412\u0413\u0414\u0415\u0401\u0416\u0417\u0418\u0419\u041a\u041b\u041c"
    "\u041d\u041e\u041f\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042a"
    "\u042b\u042c\u042d\u042e\u042f",
    "\u0430\u0431\u0432\u0433\u0434\u0435\u0451\u0436\u0437\u0438\u0439\u043a\u043b\u043c"
    "\u043d\u043e\u043f\u0440\u0441\u0442\u0443" "0123456789",
    "\u0444\u0445\u0446\u0447\u0448\u0449\u044a\u044b\u044c\u044d\u044e\u044f"
    "\u0404\u0406\u0407\u0490\u0454\u0456\u0457\u0491\u2116\u2014\u2013\u20bd.:!?'\"\u00ab\u00bb",
]

# Ids the way an editor's export writes them: names where the designer chose
# one, hex escapes for characters an XML id cannot hold.
NAMED = {
    ".": "period", ":": "colon", "!": "exclam", "?": "question", "'": "apostrophe",
    '"': "quote", "-": "hyphen", "&": "amp", "#": "hash", "%": "percent", "*": "asterisk",
    "+": "plus", "=": "equals", "(": "lparen", ")": "rparen", "<": "lt", ">": "gt",
    "~": "tilde", "^": "caret", "`": "backtick", "\u2026": "ellipsis",
}
RU_NAMED = {".": "period", "!": "exclam", "?": "question", "-": "hyphen"}
DUPLICATE_SUFFIX = {"\u0435": "\u0435_000001"}  # Cyrillic small ie


def is_name_char(ch):
    """Whether an editor would keep the character itself in an XML id."""
    cp = ord(ch)
    if ch.isascii():
        return ch.isalpha() or ch == "_"
    ranges = [(0xC0, 0xD6), (0xD8, 0xF6), (0xF8, 0x2FF), (0x370, 0x37D), (0x37F, 0x1FFF),
              (0x2070, 0x218F), (0x2C00, 0x2FEF), (0x3001, 0xD7FF)]
    return any(lo <= cp <= hi for lo, hi in ranges)


def glyph_id(ch, named):
    if ch in DUPLICATE_SUFFIX:
        return DUPLICATE_SUFFIX[ch]
    if ch in named:
        return named[ch]
    if is_name_char(ch):
        return ch
    return "_x%02X_" % ord(ch) if ord(ch) < 0x100 else "_x%04X_" % ord(ch)


def fmt(v):
    """A coordinate with at most two decimals, the way editors shorten them."""
    text = "%.2f" % v
    text = text.rstrip("0").rstrip(".") if "." in text else text
    return "0" if text in ("-0", "") else text


def join_numbers(values):
    """Numbers joined the compact way: a comma, or nothing before a minus."""
    out = ""
    for i, v in enumerate(values):
        text = fmt(v)
        out += text if i == 0 or text.startswith("-") else "," + text
    return out


class SheetPathPen(BasePen):
    """Writes a glyph as editor-style path data: an absolute move per contour,
    then relative lines (h and v where they are straight) and cubics (s where
    the first control point mirrors the last one), closed with z. Quadratic
    TrueType curves are raised to cubics. Coordinates are rounded to two
    decimals first, so relative steps add up to the rounded points exactly."""

    def __init__(self, glyph_set, scale, origin_x, baseline):
        super().__init__(glyph_set)
        self.scale = scale
        self.origin_x = origin_x
        self.baseline = baseline
        self.parts = []
        self.cur = None
        self.start = None
        self.last_ctrl = None

    def _pt(self, p):
        x = round(self.origin_x + p[0] * self.scale, 2)
        y = round(self.baseline - p[1] * self.scale, 2)
        return (x, y)

    def _rel(self, p):
        return (round(p[0] - self.cur[0], 2), round(p[1] - self.cur[1], 2))

    def _moveTo(self, p):
        p = self._pt(p)
        self.parts.append("M" + fmt(p[0]) + "," + fmt(p[1]))
        self.cur = self.start = p
        self.last_ctrl = None

    def _lineTo(self, p):
        p = self._pt(p)
        dx, dy = self._rel(p)
        if dy == 0:
            self.parts.append("h" + fmt(dx))
        elif dx == 0:
            self.parts.append("v" + fmt(dy))
        else:
            self.parts.append("l" + join_numbers([dx, dy]))
        self.cur = p
        self.last_ctrl = None

    def _curveToOne(self, p1, p2, p3):
        self._cubic(self._pt(p1), self._pt(p2), self._pt(p3))

    def _qCurveToOne(self, q, p):
        # The raw font points, raised to a cubic, then rounded.
        start = self._current_font_point
        k = 2.0 / 3.0
        c1 = (start[0] + k * (q[0] - start[0]), start[1] + k * (q[1] - start[1]))
        c2 = (p[0] + k * (q[0] - p[0]), p[1] + k * (q[1] - p[1]))
        self._cubic(self._pt(c1), self._pt(c2), self._pt(p))

    def _cubic(self, c1, c2, p):
        mirrored = self.last_ctrl is not None and (
            round(2 * self.cur[0] - self.last_ctrl[0], 2) == c1[0]
            and round(2 * self.cur[1] - self.last_ctrl[1], 2) == c1[1])
        if mirrored:
            self.parts.append("s" + join_numbers([*self._rel(c2), *self._rel(p)]))
        else:
            self.parts.append("c" + join_numbers([*self._rel(c1), *self._rel(c2), *self._rel(p)]))
        self.cur = p
        self.last_ctrl = c2

    def _closePath(self):
        self.parts.append("z")
        self.cur = self.start
        self.last_ctrl = None

    def _endPath(self):
        self.last_ctrl = None

    # BasePen keeps the current point in font units; _qCurveToOne needs it.
    @property
    def _current_font_point(self):
        return self._getCurrentPoint()

    def path_data(self):
        return "".join(self.parts)


def percentile(values, p):
    s = sorted(values)
    if not s:
        return 0.0
    pos = (len(s) - 1) * p / 100
    lo = int(pos)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (pos - lo)


def detect_baselines(bottoms, max_rows=6):
    """The reader's row detection, for the self-check."""
    b = sorted(bottoms)
    if not b:
        return [0.0]
    if len(b) == 1:
        return [b[0]]
    rng = b[-1] - b[0]
    if rng < 1:
        return [b[-1]]
    cuts = [i + 1 for i in range(len(b) - 1) if (b[i + 1] - b[i]) / rng > 0.08][: max_rows - 1]
    if not cuts:
        return [percentile(b, 90)]
    bounds = [0] + cuts + [len(b)]
    return [percentile(b[bounds[i]:bounds[i + 1]], 90) for i in range(len(bounds) - 1)]


def build_sheet(font, rows, named, title):
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    scale = CAP_HEIGHT / font["OS/2"].sCapHeight
    paths = []  # (row index, char, id, d, drawn baseline)
    widths = []
    for r, chars in enumerate(rows):
        baseline = FIRST_BASELINE + r * ROW_PITCH
        x = MARGIN_X
        for ch in chars:
            name = cmap[ord(ch)]
            pen = SheetPathPen(glyph_set, scale, x, baseline)
            glyph_set[name].draw(pen)
            paths.append((r, ch, glyph_id(ch, named), pen.path_data(), baseline))
            x += hmtx[name][0] * scale + LETTER_SPACING
        widths.append(x - LETTER_SPACING)
    width = math.ceil(max(widths) + MARGIN_X)
    height = math.ceil(FIRST_BASELINE + (len(rows) - 1) * ROW_PITCH + 100)

    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!-- Generator: tools/make_default_sheets.py of Kestrelle Font Converter. "
        "Outlines of PT Sans Regular, (c) 2009 ParaType Ltd., under the ParaType Free Font "
        "License: see FONT-LICENSE beside this file. -->",
        '<svg version="1.1" id="Layer_1" xmlns="http://www.w3.org/2000/svg" '
        'xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px"',
        '\t viewBox="0 0 %d %d" style="enable-background:new 0 0 %d %d;" xml:space="preserve">'
        % (width, height, width, height),
        '<title>%s</title>' % title,
        '<style type="text/css">',
        "\t.st0{fill:none;stroke:#9FC3E6;stroke-width:0.75;}",
        "\t.st1{fill:#1E1E24;}",
        "</style>",
        '<g id="Guides">',
    ]
    for r in range(len(rows)):
        y = FIRST_BASELINE + r * ROW_PITCH
        lines.append('\t<line class="st0" x1="%d" y1="%s" x2="%d" y2="%s"/>'
                     % (MARGIN_X / 2, fmt(y), width - MARGIN_X / 2, fmt(y)))
    lines.append("</g>")
    for r in range(len(rows)):
        lines.append('<g id="Row_%d">' % (r + 1))
        for row, ch, gid, d, _ in paths:
            if row == r:
                lines.append('\t<path id="%s" class="st1" d="%s"/>' % (xml_escape(gid), d))
        lines.append("</g>")
    lines.append("</svg>")
    return "\n".join(lines) + "\n", paths


def xml_escape(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def check_rows(paths, label):
    """Runs the reader's row detection on the written path data."""
    bottoms = {}
    for _, ch, _, d, _ in paths:
        pen = BoundsPen(None)
        parse_path(d, pen)
        bottoms[ch] = pen.bounds[3]
    baselines = detect_baselines(list(bottoms.values()))
    drawn = sorted({p[4] for p in paths})
    ok = True
    if len(baselines) != len(drawn):
        print("%s: %d rows found, %d drawn" % (label, len(baselines), len(drawn)))
        return False
    for row, ch, _, _, base in paths:
        found = min(range(len(baselines)), key=lambda i: (abs(bottoms[ch] - baselines[i]), i))
        if found != row:
            print("%s: %r lands in row %d instead of %d" % (label, ch, found, row))
            ok = False
    for i, (b, d) in enumerate(zip(baselines, drawn)):
        off = b - d
        print("%s row %d: drawn baseline %.1f, found %.2f (%+.2f)" % (label, i, d, b, off))
        if not (0 <= off <= OVERSHOOT_TOLERANCE):
            ok = False
    return ok


def main():
    check_only = "--check" in sys.argv[1:]
    font = TTFont(FONT_PATH)
    ok = True
    for name, rows, named, title in (
        ("en.svg", EN_ROWS, NAMED, "Kestrelle default sheet: Latin"),
        ("ru.svg", RU_ROWS, RU_NAMED, "Kestrelle default sheet: Cyrillic"),
    ):
        text, paths = build_sheet(font, rows, named, title)
        ok = check_rows(paths, name) and ok
        path = os.path.join(OUT_DIR, name)
        if check_only:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    print("%s differs from the generated sheet" % path)
                    ok = False
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            print("wrote %s: %d glyphs in %d rows" % (path, len(paths), len(rows)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
