#!/usr/bin/python3
"""Writes the generated glyph sheets the geometry benchmark reads.

    /usr/bin/python3 bench/geometry/make_sheets.py OUT_DIR

One sheet per case and size, OUT_DIR/{case}-{n}.svg, each with one glyph
"A" (a second glyph "B", a plain rectangle, keeps the sheet's row sane):
  evenodd-star   a star polygon of n points, {n/(n//2)}, fill-rule evenodd
  evenodd-random a random polygon of n points, fill-rule evenodd (seeded)
  round-stroke   a round-joined, round-capped zig-zag polyline of n segments
  tiny-stroke    n tiny round-joined segments along a circle
  overlap        a <g id="A"> of n overlapping triangles
  stroked-lines  a <g id="A"> of n short stroked lines
"""
import math, os, random, sys

SIZES = {
    "evenodd-star": [51, 101, 201, 301],
    "evenodd-random": [125, 250, 500, 1000],
    "round-stroke": [2500, 5000, 10000, 20000],
    "tiny-stroke": [12500, 25000, 50000, 100000],
    "overlap": [125, 250, 500, 1000],
    "stroked-lines": [625, 1250, 2500, 5000],
}

def sheet(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1400 700">\n'
            + body + '\n<path id="B" d="M1100 100h200v500h-200z"/>\n</svg>\n')

def pts(ps):
    return " ".join(f"{x:.3f},{y:.3f}" for x, y in ps)

def case(name, n):
    rnd = random.Random(n)
    cx, cy, r = 500, 350, 250
    if name == "evenodd-star":
        k = n // 2
        ps = [(cx + r * math.sin(2 * math.pi * i * k / n), cy - r * math.cos(2 * math.pi * i * k / n))
              for i in range(n)]
        return f'<polygon id="A" fill-rule="evenodd" points="{pts(ps)}"/>'
    if name == "evenodd-random":
        ps = [(cx + rnd.uniform(-r, r), cy + rnd.uniform(-r, r)) for _ in range(n)]
        return f'<polygon id="A" fill-rule="evenodd" points="{pts(ps)}"/>'
    if name == "round-stroke":
        ps = [(250 + 500 * i / n, 150 + (400 if i % 2 else 0)) for i in range(n + 1)]
        return (f'<polyline id="A" fill="none" stroke="#000" stroke-width="20" '
                f'stroke-linejoin="round" stroke-linecap="round" points="{pts(ps)}"/>')
    if name == "tiny-stroke":
        ps = [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n))
              for i in range(n)]
        return (f'<polyline id="A" fill="none" stroke="#000" stroke-width="30" '
                f'stroke-linejoin="round" points="{pts(ps)}"/>')
    if name == "overlap":
        tri = []
        for _ in range(n):
            x, y = rnd.uniform(cx - r, cx), rnd.uniform(cy, cy + r)
            tri.append(f'<path d="M{x:.2f} {y:.2f}l300 0l-150 -250z"/>')
        return '<g id="A">' + "".join(tri) + "</g>"
    if name == "stroked-lines":
        ls = []
        for _ in range(n):
            x, y = rnd.uniform(cx - r, cx + r), rnd.uniform(cy - r, cy + r)
            ls.append(f'<line x1="{x:.2f}" y1="{y:.2f}" x2="{x + 30:.2f}" y2="{y + 20:.2f}"/>')
        return '<g id="A" stroke="#000" stroke-width="6">' + "".join(ls) + "</g>"
    raise ValueError(name)

def main(argv):
    if not argv:
        print(__doc__)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, sizes in SIZES.items():
        for n in sizes:
            with open(os.path.join(argv[0], f"{name}-{n}.svg"), "w") as f:
                f.write(sheet(case(name, n)))
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
