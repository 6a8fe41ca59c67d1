#!/usr/bin/python3
"""The baseline we time kestrelle-build against: the same job (config.json of
the current folder, both sheets, OTF, TTF and WOFF2 into output_dir) done
with Debian's python3-fonttools, from the same rules as our compiler,
including its changes to the character map, the TrueType side bearings and
the PostScript names. It exists only to be measured against."""

import json
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# ---- sheets -------------------------------------------------------------

_TOKEN_RE = re.compile(r"([MmLlHhVvCcSsQqTtAaZz])|([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")
K = 0.6666666666666666


def parse_path(d):
    toks = [m.group(0) for m in _TOKEN_RE.finditer(d)]
    segs, i, n = [], 0, len(toks)
    cx = cy = sx = sy = 0.0
    cmd, last_ctrl = None, None

    def nums(i, count):
        out = []
        while i < n and len(out) < count and not toks[i].isalpha():
            out.append(float(toks[i]))
            i += 1
        return out, i

    while i < n:
        if toks[i].isalpha():
            cmd = toks[i]
            i += 1
        if cmd is None:
            i += 1
            continue
        c = cmd
        rel = c.islower()
        C = c.upper()
        if C in "ML":
            v, j = nums(i, 2)
            if not v:
                continue
            if len(v) == 1:
                raise ValueError("odd coordinates")
            i = j
            x, y = v
            if rel:
                x, y = cx + x, cy + y
            segs.append(("M" if C == "M" else "L", [(x, y)]))
            cx, cy = x, y
            if C == "M":
                sx, sy = x, y
                cmd = "l" if rel else "L"
            last_ctrl = None
        elif C in "HV":
            v, j = nums(i, 1)
            if not v:
                continue
            i = j
            if C == "H":
                cx = cx + v[0] if rel else v[0]
            else:
                cy = cy + v[0] if rel else v[0]
            segs.append(("L", [(cx, cy)]))
            last_ctrl = None
        elif C == "C":
            v, i = nums(i, 6)
            if len(v) < 6:
                continue
            ox, oy = (cx, cy) if rel else (0, 0)
            p1, p2, p3 = (ox + v[0], oy + v[1]), (ox + v[2], oy + v[3]), (ox + v[4], oy + v[5])
            segs.append(("C", [p1, p2, p3]))
            last_ctrl = p2
            cx, cy = p3
        elif C == "S":
            v, i = nums(i, 4)
            if len(v) < 4:
                continue
            ox, oy = (cx, cy) if rel else (0, 0)
            p1 = (2 * cx - last_ctrl[0], 2 * cy - last_ctrl[1]) if last_ctrl else (cx, cy)
            p2, p3 = (ox + v[0], oy + v[1]), (ox + v[2], oy + v[3])
            segs.append(("C", [p1, p2, p3]))
            last_ctrl = p2
            cx, cy = p3
        elif C == "Q":
            v, i = nums(i, 4)
            if len(v) < 4:
                continue
            ox, oy = (cx, cy) if rel else (0, 0)
            qx, qy, x, y = ox + v[0], oy + v[1], ox + v[2], oy + v[3]
            segs.append(("C", [(cx + K * (qx - cx), cy + K * (qy - cy)),
                               (x + K * (qx - x), y + K * (qy - y)), (x, y)]))
            cx, cy = x, y
            last_ctrl = None
        elif C == "Z":
            segs.append(("Z", []))
            cx, cy = sx, sy
            last_ctrl = None
            while i < n and not toks[i].isalpha():
                i += 1
        else:  # arcs and smooth quadratics are skipped with their numbers
            while i < n and not toks[i].isalpha():
                i += 1
            last_ctrl = None
    return segs


def cubic_extremes(p0, p1, p2, p3):
    out = [p0, p3]
    d2 = -p0 + 3 * p1 - 3 * p2 + p3
    d1 = 2 * p0 - 4 * p1 + 2 * p2
    d0 = p1 - p0
    roots = []
    if abs(d2) < 1e-10:
        if abs(d1) > 1e-10:
            roots.append(-d0 / d1)
    else:
        disc = d1 * d1 - 4 * d2 * d0
        if disc >= 0:
            s = math.sqrt(disc)
            roots += [(-d1 + s) / (2 * d2), (-d1 - s) / (2 * d2)]
    for t in roots:
        if 0 < t < 1:
            u = 1 - t
            out.append(u ** 3 * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t ** 3 * p3)
    return out


def bbox_of_segments(segs):
    xs, ys = [], []
    rx = ry = 0.0
    for c, pts in segs:
        if c in "ML":
            rx, ry = pts[0]
            xs.append(rx)
            ys.append(ry)
        elif c == "C":
            xs += cubic_extremes(rx, pts[0][0], pts[1][0], pts[2][0])
            ys += cubic_extremes(ry, pts[0][1], pts[1][1], pts[2][1])
            rx, ry = pts[2]
    if not xs:
        return (0.0, 0.0, 0.0, 0.0)
    return (min(xs), min(ys), max(xs), max(ys))


NAMED = {"space": " ", "period": ".", "comma": ",", "colon": ":", "semicolon": ";",
         "exclam": "!", "question": "?", "quote": '"', "apostrophe": "'", "backtick": "`",
         "hyphen": "-", "dash": "-", "minus": "-", "underscore": "_", "plus": "+",
         "equals": "=", "slash": "/", "backslash": "\\", "pipe": "|", "lparen": "(",
         "rparen": ")", "lbracket": "[", "rbracket": "]", "lbrace": "{", "rbrace": "}",
         "lt": "<", "gt": ">", "less": "<", "greater": ">", "amp": "&", "at": "@",
         "hash": "#", "dollar": "$", "percent": "%", "caret": "^", "asterisk": "*",
         "tilde": "~", "ellipsis": "\u2026"}
_HEX = re.compile(r"_x([0-9A-Fa-f]{2,4})_")
_DUP = re.compile(r"_0{5,}")


def id_to_char(gid):
    m = _HEX.fullmatch(gid)
    if m:
        return chr(int(m.group(1), 16))
    m = _DUP.search(gid, 1)
    if m:
        gid = gid[:m.start()]
    gid = gid.strip()
    if gid.lower() in NAMED:
        return NAMED[gid.lower()]
    return gid if len(gid) == 1 else None


class Glyph:
    __slots__ = ("char", "code", "segments", "bbox", "baseline")


def parse_svg_file(path):
    root = ET.parse(path).getroot()
    glyphs, seen = {}, set()
    stack = [root]
    while stack:
        el = stack.pop()
        tag = el.tag.rsplit("}", 1)[-1]
        if tag != "path":
            stack.extend(reversed(list(el)))
            continue
        ch = id_to_char(el.get("id") or "")
        if not ch or ch in seen:
            continue
        seen.add(ch)
        d = el.get("d")
        if not d:
            continue
        segs = parse_path(d)
        if not segs:
            continue
        bb = bbox_of_segments(segs)
        if bb[2] - bb[0] < 1 or bb[3] - bb[1] < 1:
            continue
        g = Glyph()
        g.char, g.code, g.segments, g.bbox, g.baseline = ch, ord(ch), segs, bb, 0.0
        glyphs[ch] = g
    return glyphs


def percentile(values, p):
    if not values:
        return 0.0
    s = sorted(values)
    pos = (len(s) - 1) * p / 100
    lo = int(pos)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (pos - lo)


def detect_baselines(glyphs, max_rows=6):
    b = sorted(g.bbox[3] for g in glyphs.values())
    if not b:
        return [0.0]
    if len(b) == 1:
        return [b[0]]
    rng = b[-1] - b[0]
    if rng < 1:
        return [b[-1]]
    cuts = [i for i in range(1, len(b)) if (b[i] - b[i - 1]) / rng > 0.08][:max_rows - 1]
    if not cuts:
        return [percentile(b, 90)]
    bounds = [0] + cuts + [len(b)]
    return [percentile(b[bounds[k]:bounds[k + 1]], 90) for k in range(len(bounds) - 1)]


def load_glyphs(en, ru):
    result = {}
    for path in (en, ru):
        try:
            sheet = parse_svg_file(path)
        except Exception as e:  # noqa: BLE001 - one warning per sheet
            print(f"Warning: could not parse {path}: {e}")
            continue
        bl = detect_baselines(sheet)
        for g in sheet.values():
            dist = [abs(g.bbox[3] - x) for x in bl]
            g.baseline = bl[dist.index(min(dist))]
            result.setdefault(g.char, g)
    return result


# ---- fonts --------------------------------------------------------------

def glyph_name(code):
    if 0x61 <= code <= 0x7A:
        return chr(code)
    return {0x2E: "period", 0x2C: "comma", 0x21: "exclam", 0x3F: "question",
            0x20: "space"}.get(code, "uni%04X" % code)


def partner(u):
    if 0x41 <= u <= 0x5A or 0x410 <= u <= 0x42F:
        return u + 32
    if 0x61 <= u <= 0x7A or 0x430 <= u <= 0x44F:
        return u - 32
    return {0x451: 0x401, 0x401: 0x451}.get(u)


def build_cmap(glyphs):
    drawn = {g.code for g in glyphs.values()}
    cmap = {}
    for g in glyphs.values():
        n = glyph_name(g.code)
        cmap[g.code] = n
        p = partner(g.code)
        if p is not None and p not in drawn:
            cmap[p] = n
    cmap[0x20] = "space"
    return cmap


TRANSLIT = dict(zip("абвгдеёжзийклмнопрстуфхцчшщъыьэюяєіїґў",
                    "a b v g d e e zh z i i k l m n o p r s t u f kh ts ch sh shch ie y _ e iu ia "
                    "ie i i g u".split()))


def translit(text):
    out = []
    for ch in text:
        lo = ch.lower()
        if lo in TRANSLIT:
            t = TRANSLIT[lo].replace("_", "")
            out.append(t.capitalize() if ch != lo else t)
        else:
            out.append(ch)
    return "".join(out)


def ps_safe(text):
    return "".join(c for c in translit(text) if 33 <= ord(c) <= 126 and c not in "[](){}<>/%")[:63]


def cff_safe(text):
    return "".join(c for c in translit(text) if 32 <= ord(c) <= 126)


def bankers(x):
    return int(round(x))


def tp(g, x, y, scale, lb, dx, dy, mul):
    return (bankers(((x - g.bbox[0]) * mul + dx) * scale + lb),
            bankers((g.baseline - y + dy) * mul * scale))


def draw_glyph(g, pen, scale, lb, dx, dy, mul):
    segs, i, n = g.segments, 0, len(g.segments)
    while i < n:
        if segs[i][0] != "M":
            i += 1
            continue
        pen.moveTo(tp(g, *segs[i][1][0], scale, lb, dx, dy, mul))
        j, closed = i + 1, False
        while j < n and segs[j][0] != "M":
            c, pts = segs[j]
            if c == "Z":
                closed = True
                break
            if c == "L":
                pen.lineTo(tp(g, *pts[0], scale, lb, dx, dy, mul))
            elif c == "C":
                pen.curveTo(*[tp(g, *p, scale, lb, dx, dy, mul) for p in pts])
            j += 1
        if closed:
            pen.closePath()
            i = j + 1
        else:
            pen.endPath()
            i = j


def draw_notdef(pen, w, asc, desc):
    m, i = bankers(w * 0.08), bankers(w * 0.15)
    pen.moveTo((m, desc)); pen.lineTo((w - m, desc)); pen.lineTo((w - m, asc))
    pen.lineTo((m, asc)); pen.closePath()
    pen.moveTo((i, desc + i)); pen.lineTo((i, asc - i)); pen.lineTo((w - i, asc - i))
    pen.lineTo((w - i, desc + i)); pen.closePath()


def common(glyphs, cfg, m):
    family = cfg.get("family_name", "Vantor")
    style = cfg.get("style_name", "Regular")
    version = cfg.get("version", "1.000")
    ps = (family + "-" + style).replace(" ", "")
    names = {"copyright": cfg.get("copyright", ""), "familyName": family, "styleName": style,
             "uniqueFontIdentifier": f"{version};{ps}",
             "fullName": (family + " " + style).strip(), "version": f"Version {version}",
             "psName": ps_safe(ps), "manufacturer": cfg.get("manufacturer", ""),
             "designer": cfg.get("designer", "")}
    ordered = sorted(glyphs.values(), key=lambda g: g.code)
    order = [".notdef"] + [glyph_name(g.code) for g in ordered]
    if "space" not in order:
        order.append("space")
    tr = cfg.get("glyph_transforms", {})
    vo = cfg.get("glyph_vertical_offsets", {})
    return family, style, ps, names, ordered, order, tr, vo


def frame(g, m, tr):
    t = tr.get(g.char, {})
    mul = float(t.get("scale", 1.0))
    lb = m["left_bearing"] + bankers(float(t.get("lsb_delta", 0.0)))
    rb = m["right_bearing"] + bankers(float(t.get("rsb_delta", 0.0)))
    adv = max(1, bankers((g.bbox[2] - g.bbox[0]) * m["scale"] * mul + lb + rb + m["tracking"]))
    return t, mul, lb, adv


def shifts(g, t, vo):
    dx = float(t.get("x_shift", 0.0))
    dy = float(t["y_shift"]) if "y_shift" in t else float(vo.get(g.char, 0.0))
    return dx, dy


def finish(fb, m, names, path):
    fb.setupHorizontalHeader(ascent=m["ascender"], descent=m["descender"])
    fb.setupNameTable(names)
    fb.setupOS2(sTypoAscender=m["ascender"], sTypoDescender=m["descender"],
                sTypoLineGap=m["line_gap"], usWinAscent=m["ascender"],
                usWinDescent=abs(m["descender"]), sxHeight=m["x_height"],
                sCapHeight=m["cap_height"], fsType=0)
    fb.setupPost()
    fb.setupHead(unitsPerEm=m["upm"])
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    fb.save(path)


def build_otf(glyphs, m, cfg, path):
    family, style, ps, names, ordered, order, tr, vo = common(glyphs, cfg, m)
    space_w = max(1, int(m["space_width"]))
    fb = FontBuilder(m["upm"], isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(build_cmap(glyphs))
    cs, hm = {}, {}
    w = bankers(m["upm"] * 0.5)
    pen = T2CharStringPen(w, None)
    draw_notdef(pen, w, m["ascender"], m["descender"])
    cs[".notdef"], hm[".notdef"] = pen.getCharString(), (w, 0)
    for g in ordered:
        name = glyph_name(g.code)
        t, mul, lb, adv = frame(g, m, tr)
        pen = T2CharStringPen(adv, None)
        try:
            dx, dy = shifts(g, t, vo)
            draw_glyph(g, pen, m["scale"], lb, dx, dy, mul)
        except Exception as e:  # noqa: BLE001
            print(f"  OTF skip {g.char!r}: {e}")
        cs[name], hm[name] = pen.getCharString(), (adv, lb)
    if "space" not in cs:
        cs["space"] = T2CharStringPen(space_w, None).getCharString()
    hm["space"] = (space_w, 0)
    fb.setupCFF(ps_safe(ps), {"FullName": cff_safe(family + " " + style),
                              "FamilyName": cff_safe(family), "Weight": cff_safe(style),
                              "Notice": cff_safe(cfg.get("copyright", ""))},
                cs, {"defaultWidthX": 0, "nominalWidthX": 0})
    fb.setupHorizontalMetrics(hm)
    finish(fb, m, names, path)
    print(f"  OTF saved: {path}")


def build_ttf(glyphs, m, cfg, path):
    family, style, ps, names, ordered, order, tr, vo = common(glyphs, cfg, m)
    space_w = max(1, int(m["space_width"]))
    fb = FontBuilder(m["upm"], isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(build_cmap(glyphs))
    gl, hm = {}, {}
    w = bankers(m["upm"] * 0.5)
    pen = TTGlyphPen(None)
    draw_notdef(pen, w, m["ascender"], m["descender"])
    gl[".notdef"] = pen.glyph()
    hm[".notdef"] = [w, 0]
    for g in ordered:
        name = glyph_name(g.code)
        t, mul, lb, adv = frame(g, m, tr)
        hm[name] = [adv, lb]
        try:
            tt = TTGlyphPen(None)
            dx, dy = shifts(g, t, vo)
            draw_glyph(g, Cu2QuPen(tt, 1.0, reverse_direction=True), m["scale"], lb, dx, dy, mul)
            gl[name] = tt.glyph()
        except Exception as e:  # noqa: BLE001
            print(f"  TTF skip {g.char!r}: {e}")
            gl[name] = TTGlyphPen(None).glyph()
    gl["space"] = TTGlyphPen(None).glyph()
    hm["space"] = [space_w, 0]
    fb.setupGlyf(gl)
    glyf = fb.font["glyf"]
    for name, g in gl.items():  # each drawn glyph records its own xMin
        if g.numberOfContours:
            g.recalcBounds(glyf)
            hm[name][0:2] = [hm[name][0], g.xMin]
    fb.setupHorizontalMetrics({k: tuple(v) for k, v in hm.items()})
    finish(fb, m, names, path)
    print(f"  TTF saved: {path}")


def build_woff2(ttf_path, woff2_path):
    f = TTFont(ttf_path)
    f.flavor = "woff2"
    os.makedirs(os.path.dirname(os.path.abspath(woff2_path)), exist_ok=True)
    f.save(woff2_path)
    print(f"  WOFF2 saved: {woff2_path}")


KEYS = {"upm": 1000, "ascender": 780, "descender": -220, "line_gap": 0, "cap_height": 700,
        "x_height": 500, "left_bearing": 40, "right_bearing": 40, "tracking": 0,
        "space_width": 300}


def build_fonts(glyphs, cfg, out):
    m = {k: cfg.get(k, v) for k, v in KEYS.items()}
    tallest = max((g.baseline - g.bbox[1] for g in glyphs.values()), default=1.0)
    m["scale"] = m["cap_height"] / tallest if tallest > 0 else 1.0
    print(f"  Scale: {m['scale']:.4f}  (cap_height={m['cap_height']} / tallest_glyph)")
    base = (cfg.get("family_name", "Vantor").replace(" ", "") + "-" +
            cfg.get("style_name", "Regular").replace(" ", ""))
    paths = {f: os.path.join(out, f"{base}.{f}") for f in ("otf", "ttf", "woff2")}
    res = {"errors": [], "files": {}, "scale": round(m["scale"], 5)}
    for fmt, fn in (("otf", build_otf), ("ttf", build_ttf)):
        try:
            fn(glyphs, m, cfg, paths[fmt])
            res["files"][fmt] = paths[fmt]
        except Exception as e:  # noqa: BLE001
            res["errors"].append(f"{fmt.upper()}: {e}")
    if "ttf" in res["files"]:
        try:
            build_woff2(paths["ttf"], paths["woff2"])
            res["files"]["woff2"] = paths["woff2"]
        except Exception as e:  # noqa: BLE001
            res["errors"].append(f"WOFF2: {e}")
    return res


def main():
    with open("config.json", encoding="utf-8") as f:
        cfg = json.load(f)
    glyphs = load_glyphs(cfg["svg_en"], cfg["svg_ru"])
    print(f"Loaded {len(glyphs)} glyphs")
    print("Done:", build_fonts(glyphs, cfg, cfg.get("output_dir", "../output/")))


if __name__ == "__main__":
    sys.exit(main())
