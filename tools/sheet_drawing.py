"""Draws glyph sheets from a font the way a vector editor exports them.

One path per glyph whose id names its character (the letter itself, a hex
escape such as "_x2E_", a word such as "period"), the glyphs standing in
rows, each row on its own baseline, y growing downwards. Every drawing also
gives its truth: the baseline each glyph was drawn on, so tests can check
that the reader finds the rows and baselines as drawn.

Runs with Debian's /usr/bin/python3 and python3-fonttools.
"""

import math

from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

# Ids the way an editor's export writes them: names where the designer chose
# one, hex escapes for characters an XML id cannot hold.
LATIN_CAPITALS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
LATIN_SMALL = "abcdefghijklmnopqrstuvwxyz"
CYRILLIC_CAPITALS = (
    "\u0410\u0411\u0412\u0413\u0414\u0415\u0401\u0416\u0417\u0418\u0419\u041a\u041b\u041c"
    "\u041d\u041e\u041f\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042a"
    "\u042b\u042c\u042d\u042e\u042f")
CYRILLIC_SMALL = (
    "\u0430\u0431\u0432\u0433\u0434\u0435\u0451\u0436\u0437\u0438\u0439\u043a\u043b\u043c"
    "\u043d\u043e\u043f\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044a"
    "\u044b\u044c\u044d\u044e\u044f")

NAMED = {
    ".": "period", ":": "colon", "!": "exclam", "?": "question", "'": "apostrophe",
    '"': "quote", "-": "hyphen", "&": "amp", "#": "hash", "%": "percent", "*": "asterisk",
    "+": "plus", "=": "equals", "(": "lparen", ")": "rparen", "<": "lt", ">": "gt",
    "~": "tilde", "^": "caret", "`": "backtick", "\u2026": "ellipsis",
}
RU_NAMED = {".": "period", "!": "exclam", "?": "question", "-": "hyphen"}


def is_name_char(ch):
    """Whether an editor would keep the character itself in an XML id."""
    cp = ord(ch)
    if ch.isascii():
        return ch.isalpha() or ch == "_"
    ranges = [(0xC0, 0xD6), (0xD8, 0xF6), (0xF8, 0x2FF), (0x370, 0x37D), (0x37F, 0x1FFF),
              (0x2070, 0x218F), (0x2C00, 0x2FEF), (0x3001, 0xD7FF)]
    return any(lo <= cp <= hi for lo, hi in ranges)


def glyph_id(ch, named, duplicate_suffix=None):
    if duplicate_suffix and ch in duplicate_suffix:
        return duplicate_suffix[ch]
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


class Layout:
    """Where the rows go: the capital height in SVG units, the distance from
    one baseline to the next, the margins and the space between letters."""

    def __init__(self, cap_height=120.0, row_pitch=300.0, margin_x=60.0, first_baseline=220.0,
                 letter_spacing=28.0):
        self.cap_height = cap_height
        self.row_pitch = row_pitch
        self.margin_x = margin_x
        self.first_baseline = first_baseline
        self.letter_spacing = letter_spacing


def font_cap_height(font):
    os2 = font["OS/2"]
    cap = getattr(os2, "sCapHeight", 0) or 0
    if cap <= 0:
        # Older OS/2 tables: the top of H.
        gs = font.getGlyphSet()
        pen = BoundsPen(gs)
        gs[font.getBestCmap()[ord("H")]].draw(pen)
        cap = pen.bounds[3]
    return cap


class Drawn:
    """A glyph of the font drawn under an id of its own: a form with no
    character (a mark variant such as caron.alt), its truth code point the
    private one the reader gives that id."""

    def __init__(self, glyph, gid, code_point):
        self.glyph = glyph
        self.gid = gid
        self.code_point = code_point


def ink_box(glyph_set, name):
    pen = BoundsPen(glyph_set)
    glyph_set[name].draw(pen)
    return pen.bounds


def build_sheet(font, rows, named, title, credit, layout=None, duplicate_suffix=None,
                stand_ins=None):
    """The sheet's SVG text and its glyphs as (row, code point, id, d,
    baseline), and the size of the font's em in SVG units. A row is a string
    of characters or a list of characters and Drawn forms. `stand_ins` maps
    a character the font lacks to one whose glyph draws it (the same shape
    under another code point). Glyphs stand one
    after the other by their advances, a glyph whose ink lies wholly beside
    its advance by its ink."""
    layout = layout or Layout()
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    scale = layout.cap_height / font_cap_height(font)
    paths = []
    widths = []
    for r, items in enumerate(rows):
        baseline = layout.first_baseline + r * layout.row_pitch
        x = layout.margin_x
        for item in items:
            if isinstance(item, Drawn):
                name, gid, cp = item.glyph, item.gid, item.code_point
                if name not in glyph_set:
                    continue
            else:
                name = cmap.get(ord(item))
                if name is None and stand_ins and item in stand_ins:
                    name = cmap.get(ord(stand_ins[item]))
                if name is None:
                    continue
                gid, cp = glyph_id(item, named, duplicate_suffix), ord(item)
            advance = hmtx[name][0]
            left, right = 0, advance
            box = ink_box(glyph_set, name)
            if box is not None and (box[0] >= advance or box[2] <= 0):
                # Ink wholly beside its advance (a mark drawn to hang after
                # a letter) stands where its ink is.
                left, right = box[0], box[2]
            pen = SheetPathPen(glyph_set, scale, x - left * scale, baseline)
            glyph_set[name].draw(pen)
            d = pen.path_data()
            if d:
                paths.append((r, cp, gid, d, baseline))
            x += (right - left) * scale + layout.letter_spacing
        widths.append(x - layout.letter_spacing)
    width = math.ceil(max(widths) + layout.margin_x)
    height = math.ceil(layout.first_baseline + (len(rows) - 1) * layout.row_pitch + 100)

    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!-- %s -->" % credit,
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
        y = layout.first_baseline + r * layout.row_pitch
        lines.append('\t<line class="st0" x1="%d" y1="%s" x2="%d" y2="%s"/>'
                     % (layout.margin_x / 2, fmt(y), width - layout.margin_x / 2, fmt(y)))
    lines.append("</g>")
    for r in range(len(rows)):
        lines.append('<g id="Row_%d">' % (r + 1))
        for row, _, gid, d, _ in paths:
            if row == r:
                lines.append('\t<path id="%s" class="st1" d="%s"/>' % (xml_escape(gid), d))
        lines.append("</g>")
    lines.append("</svg>")
    em = font["head"].unitsPerEm * scale
    return "\n".join(lines) + "\n", paths, em


def xml_escape(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def truth_lines(sheet, paths, em):
    """One line per glyph: sheet, code point, drawn baseline, em (SVG units)."""
    return ["%s U+%04X %.2f %.4f" % (sheet, cp, base, em) for _, cp, _, _, base in paths]
