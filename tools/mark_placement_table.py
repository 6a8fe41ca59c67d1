#!/usr/bin/python3
"""Runs measure_mark_placement.py over a list of fonts, one at a time.

    /usr/bin/python3 tools/mark_placement_table.py KESTRELLE_BUILD [FONT ...]
        [--out TABLE.tsv] [--before TABLE.tsv]

Without fonts it measures the installed DejaVu, Linux Libertine / Biolinum
and PT faces (whatever of them /usr/share/fonts holds). Each font gets its
own run of the measuring tool, in turn, so the figures do not depend on
what else runs. Prints a table (font, placed, counted, share); `--out`
keeps it as tab-separated lines, `--before` prints a table written earlier
beside the new figures.
"""

import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_GLOBS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif*.ttf",
    "/usr/share/fonts/opentype/linux-libertine/Lin*.otf",
    "/usr/share/fonts/truetype/paratype/PT*.ttf",
]
SUMMARY = re.compile(r"(\d+) of (\d+) composed letters placed")


def font_name(path):
    from fontTools.ttLib import TTFont
    f = TTFont(path, lazy=True)
    name = f["name"]
    family = name.getDebugName(16) or name.getDebugName(1) or os.path.basename(path)
    style = name.getDebugName(17) or name.getDebugName(2) or ""
    return ("%s %s" % (family, style)).strip()


def measure(kbuild, path):
    out = subprocess.run([sys.executable, os.path.join(HERE, "measure_mark_placement.py"), kbuild,
                          path], capture_output=True, text=True, check=False)
    m = SUMMARY.search(out.stdout)
    if not m:
        return None
    return int(m.group(1)), int(m.group(2))


def read_table(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 3:
                table[parts[0]] = (int(parts[1]), int(parts[2]))
    return table


def share(pc):
    return 100.0 * pc[0] / pc[1] if pc and pc[1] else 0.0


def main(argv):
    args, fonts, out_path, before_path = list(argv), [], None, None
    if not args:
        print(__doc__)
        return 2
    kbuild = os.path.abspath(args.pop(0))
    while args:
        a = args.pop(0)
        if a == "--out":
            out_path = args.pop(0)
        elif a == "--before":
            before_path = args.pop(0)
        else:
            fonts.append(a)
    if not fonts:
        for g in DEFAULT_GLOBS:
            fonts.extend(sorted(glob.glob(g)))
        fonts = [f for f in fonts if "Mono" not in f and "MathTeX" not in f]
    before = read_table(before_path) if before_path else {}
    rows = []
    for path in fonts:
        key = os.path.basename(path)
        rows.append((key, font_name(path), measure(kbuild, path)))
    lines = []
    for key, name, pc in rows:
        now = "failed" if pc is None else "%3d of %3d  %3.0f %%" % (pc[0], pc[1], share(pc))
        was = ""
        if key in before:
            was = "%3.0f %% -> " % share(before[key])
        flag = "  below 80" if pc is not None and share(pc) < 79.5 else ""
        print("%-28s %-36s %s%s%s" % (key, name, was, now, flag))
        if pc is not None:
            lines.append("%s\t%d\t%d\t%s\n" % (key, pc[0], pc[1], name))
    if out_path:
        with open(out_path, "w", encoding="utf-8") as f:
            f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
