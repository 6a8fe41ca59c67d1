#!/usr/bin/env python3
"""Time and peak memory of `kestrelle-sheets --check` on hostile sheets.

Each case is a family of small sheets of growing size; every sheet also
holds a plain glyph "B", which must still load. A run is stopped after
--timeout seconds. Prints one line per sheet: case, size parameter, file
size, seconds, peak resident MB, whether "B" loaded, and the first warning
that names a limit.

  python3 bench/svg_parser/adversarial.py build/kestrelle-sheets [--timeout 20] [--case NAME]
"""
import argparse
import math
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" '
        'xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 2000 2000">\n')
PLAIN_B = '<path id="B" d="M1000 100 h100 v200 h-100 z"/>\n'


def nested_use(levels):
    # Ten uses at each level, one triangle at the bottom: 10**levels copies.
    out = [HEAD, '<defs>\n<path id="l0" d="M0 0 L10 0 L5 8 Z"/>\n']
    for k in range(1, levels + 1):
        uses = "".join(f'<use href="#l{k - 1}" x="{i}"/>' for i in range(10))
        out.append(f'<g id="l{k}">{uses}</g>\n')
    out.append('</defs>\n')
    out.append(f'<use id="A" href="#l{levels}"/>\n')
    out.append(PLAIN_B + '</svg>\n')
    return "".join(out)


def triangles(n):
    # A group of n overlapping triangles: one glyph to unite.
    rnd = random.Random(n)
    out = [HEAD, '<g id="A">\n']
    for _ in range(n):
        x, y = rnd.uniform(0, 500), rnd.uniform(0, 500)
        out.append(f'<path d="M{x:.1f} {y:.1f} l60 0 l-30 50 z"/>\n')
    out.append('</g>\n' + PLAIN_B + '</svg>\n')
    return "".join(out)


def evenodd_random(n):
    rnd = random.Random(n)
    pts = " ".join(f"{rnd.uniform(0, 800):.1f},{rnd.uniform(0, 800):.1f}" for _ in range(n))
    return HEAD + f'<polygon id="A" fill-rule="evenodd" points="{pts}"/>\n' + PLAIN_B + '</svg>\n'


def star(n):
    # A star polygon {n/k} with k close to n/2: n*(k-1) crossings.
    k = n // 2 - 1 if n % 2 else n // 2 - 1
    pts = []
    for i in range(n):
        a = 2 * math.pi * ((i * k) % n) / n
        pts.append(f"{400 + 380 * math.cos(a):.3f},{400 + 380 * math.sin(a):.3f}")
    return (HEAD + f'<polygon id="A" fill-rule="evenodd" points="{" ".join(pts)}"/>\n' +
            PLAIN_B + '</svg>\n')


def round_polyline(n):
    rnd = random.Random(n)
    pts = " ".join(f"{rnd.uniform(0, 800):.1f},{rnd.uniform(0, 800):.1f}" for _ in range(n + 1))
    return (HEAD + f'<polyline id="A" fill="none" stroke="#000" stroke-width="12" '
            f'stroke-linejoin="round" points="{pts}"/>\n' + PLAIN_B + '</svg>\n')


def tiny_round_segments(n):
    d = "M10 10" + " l0.01 0.01 l0.01 -0.01" * (n // 2)
    return (HEAD + f'<path id="A" fill="none" stroke="#000" stroke-width="20" '
            f'stroke-linejoin="round" stroke-linecap="round" d="{d}"/>\n' + PLAIN_B + '</svg>\n')


def stroked_lines(n):
    rnd = random.Random(n)
    out = [HEAD, '<g id="A" stroke="#000" stroke-width="6">\n']
    for _ in range(n):
        x1, y1, x2, y2 = (rnd.uniform(0, 800) for _ in range(4))
        out.append(f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}"/>\n')
    out.append('</g>\n' + PLAIN_B + '</svg>\n')
    return "".join(out)


def css_classes(n):
    rules = "".join(f".c{i}{{fill:#000}}" for i in range(n))
    classes = " ".join(f"c{i}" for i in range(n))
    return (HEAD + f'<style>{rules}</style>\n<path id="A" class="{classes}" '
            f'd="M0 0 h100 v100 h-100 z"/>\n' + PLAIN_B + '</svg>\n')


CASES = {
    "nested_use": (nested_use, [2, 3, 4, 5, 6]),
    "triangles": (triangles, [100, 300, 500, 700, 1000, 2000]),
    "evenodd_random": (evenodd_random, [100, 300, 1000, 3000]),
    "star": (star, [101, 301, 1001, 3001]),
    "round_polyline": (round_polyline, [1000, 5000, 20000, 50000]),
    "tiny_round_segments": (tiny_round_segments, [10000, 50000, 100000]),
    "stroked_lines": (stroked_lines, [500, 1000, 5000, 10000]),
    "css_classes": (css_classes, [1000, 5000, 20000, 40000]),
}


def run(exe, path, empty, timeout):
    start = time.monotonic()
    try:
        p = subprocess.run(["/usr/bin/time", "-f", "%M", exe, "--check", path, empty],
                           capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None, False, ""
    seconds = time.monotonic() - start
    rss_kb = int(p.stderr.strip().splitlines()[-1]) if p.stderr.strip() else 0
    loaded_b = any(line.lstrip().startswith("'B' ") for line in p.stdout.splitlines())
    limit = next((line.split(": ", 3)[-1] for line in p.stdout.splitlines()
                  if "more than" in line or "too densely" in line), "")
    return seconds, rss_kb / 1024, loaded_b, limit


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("--timeout", type=float, default=20)
    ap.add_argument("--case", action="append")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.svg")
        with open(empty, "w") as f:
            f.write(HEAD + "</svg>\n")
        print(f"{'case':<20} {'n':>7} {'KB':>8} {'s':>7} {'MB':>7}  B  warning")
        for name, (make, sizes) in CASES.items():
            if args.case and name not in args.case:
                continue
            for n in sizes:
                path = os.path.join(tmp, f"{name}_{n}.svg")
                with open(path, "w") as f:
                    f.write(make(n))
                kb = os.path.getsize(path) / 1024
                seconds, mb, loaded_b, limit = run(args.exe, path, empty, args.timeout)
                if seconds is None:
                    print(f"{name:<20} {n:>7} {kb:>8.1f} {'>' + str(int(args.timeout)):>7} "
                          f"{'-':>7}  -", flush=True)
                else:
                    print(f"{name:<20} {n:>7} {kb:>8.1f} {seconds:>7.2f} {mb:>7.0f}  "
                          f"{'y' if loaded_b else 'n'}  {limit[:110]}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
