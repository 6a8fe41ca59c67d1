#!/usr/bin/python3
"""How close the found baselines come to the drawn ones on sheets drawn from
real fonts, in the layouts designers use.

    /usr/bin/python3 bench/svg_parser/baseline_accuracy.py [BUILD_DIR]

For each font and layout it draws an English and a Russian sheet
(tools/draw_font_sheets.py), lists them with BUILD_DIR/kestrelle-sheets and
compares every glyph's baseline with the one it was drawn on. It prints, per
sheet set, the share of glyphs within 0.5 % of the em, the rows found and
drawn, and the largest error in percent of the em; beside them the same
figures for the earlier rule (the 90th percentile of bottoms, cut at gaps
over 8 % of their range, at most six rows), computed here from the listing's
bounds.
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/opentype/linux-libertine/LinBiolinum_R.otf",
    "/usr/share/fonts/truetype/paratype/PTS55F.ttf",
]
LAYOUTS = ["alphabets", "short", "long"]
LINE = re.compile(r"^  .* U\+([0-9A-F]+)  bbox=\(([^)]*)\)  baseline=([-0-9.]+)  row=(\d+)$")


def percentile(values, p):
    s = sorted(values)
    if not s:
        return 0.0
    pos = (len(s) - 1) * p / 100
    lo = int(pos)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (pos - lo)


def earlier_rule(bottoms):
    """Baseline per glyph under the earlier rule, for one sheet."""
    b = sorted(bottoms.values())
    if len(b) < 2 or b[-1] - b[0] < 1:
        base = [b[-1]] if b else [0.0]
    else:
        rng = b[-1] - b[0]
        cuts = [i + 1 for i in range(len(b) - 1) if (b[i + 1] - b[i]) / rng > 0.08][:5]
        if not cuts:
            base = [percentile(b, 90)]
        else:
            bounds = [0] + cuts + [len(b)]
            base = [percentile(b[bounds[i]:bounds[i + 1]], 90) for i in range(len(bounds) - 1)]
    return {cp: min(base, key=lambda x: abs(v - x)) for cp, v in bottoms.items()}


def listing(build, en, ru):
    out = subprocess.run([os.path.join(build, "kestrelle-sheets"), en, ru], capture_output=True,
                         text=True, check=True).stdout
    rows = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            box = [float(v) for v in m.group(2).split(",")]
            rows[int(m.group(1), 16)] = (box, float(m.group(3)))
    return rows


def evaluate(build, en, ru, truth_path):
    """(glyphs within 0.5 %% now, before, total, max error now, before, rows
    off by more than 8 %% of the em now, before, rows drawn)"""
    truth = {}
    for line in open(truth_path):
        sheet, code, base, em = line.split()
        truth[(sheet, int(code[2:], 16))] = (float(base), float(em))
    empty = os.path.join(os.path.dirname(truth_path), "none.svg")
    now_ok = before_ok = total = 0
    now_max = before_max = 0.0
    rows_now, rows_before, rows = set(), set(), set()
    for sheet, path in (("en", en), ("ru", ru)):
        found = listing(build, path, empty)
        before = earlier_rule({cp: v[0][3] for cp, v in found.items()})
        for cp, (box, base) in found.items():
            drawn, em = truth[(sheet, cp)]
            e_now = abs(base - drawn) / em * 100
            e_before = abs(before[cp] - drawn) / em * 100
            total += 1
            now_ok += e_now <= 0.5 + 0.03  # the listing rounds to 0.1 unit
            before_ok += e_before <= 0.5
            now_max = max(now_max, e_now)
            before_max = max(before_max, e_before)
            rows.add((sheet, drawn))
            if e_now > 8:
                rows_now.add((sheet, drawn))
            if e_before > 8:
                rows_before.add((sheet, drawn))
    return (now_ok, before_ok, total, now_max, before_max, len(rows_now), len(rows_before),
            len(rows))


def report(label, layout, r):
    print("%-28s %-10s %9d/%-6d %9d/%-6d %11.2f%% %11.2f%% %7d/%-3d %7d/%-3d" % (
        label, layout, r[0], r[2], r[1], r[2], r[3], r[4], r[5], r[7], r[6], r[7]))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    print("%-28s %-10s %16s %16s %12s %12s %11s %11s" % (
        "font", "layout", "within 0.5% now", "before", "max err now", "before",
        "rows >8% now", "before"))
    report("default sheets (PT Sans)", "alphabets", evaluate(
        build, os.path.join(ROOT, "resources", "svg", "en.svg"),
        os.path.join(ROOT, "resources", "svg", "ru.svg"),
        os.path.join(ROOT, "tests", "fixtures", "sheets", "default-sheets.truth")))
    for font in FONTS:
        if not os.path.exists(font):
            print("%s: not installed" % font)
            continue
        for layout in LAYOUTS:
            with tempfile.TemporaryDirectory() as tmp:
                subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools",
                                                                  "draw_font_sheets.py"),
                                font, tmp, "--layout=" + layout], check=True)
                report(os.path.basename(font), layout, evaluate(
                    build, os.path.join(tmp, "en.svg"), os.path.join(tmp, "ru.svg"),
                    os.path.join(tmp, "truth")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
