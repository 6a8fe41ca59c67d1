#!/usr/bin/python3
"""kestrelle-build as a process against Brotli quality 11 alone on its TTF.

    /usr/bin/python3 bench/font_builder/brotli_ratio.py [--woff2-compress] BUILD_DIR [RUNS] [EN_SVG RU_SVG]

Builds the default sheets (or the two given) once, then times, alternating,
RUNS times each (default 15): the whole kestrelle-build process, and the
brotli_q11 process on the TTF it wrote (with --woff2-compress: the
woff2_compress tool of the woff2 package on a copy of that TTF). Prints the
medians (wall clock and CPU of the child) and their ratio; the target is at
most 1.33.
"""
import json, os, resource, statistics, subprocess, sys, tempfile, time

def run(argv, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall * 1000, cpu * 1000

def main(argv):
    woff2 = "--woff2-compress" in argv
    argv = [a for a in argv if a != "--woff2-compress"]
    if len(argv) < 1:
        print(__doc__)
        return 2
    build_dir = os.path.abspath(argv[0])
    runs = int(argv[1]) if len(argv) > 1 else 15
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    en = os.path.abspath(argv[2]) if len(argv) > 3 else os.path.join(root, "resources/svg/en.svg")
    ru = os.path.abspath(argv[3]) if len(argv) > 3 else os.path.join(root, "resources/svg/ru.svg")
    build = os.path.join(build_dir, "kestrelle-build")
    brotli = os.path.join(build_dir, "bench", "brotli_q11")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "config.json"), "w") as f:
            json.dump({"svg_en": en, "svg_ru": ru, "output_dir": "out"}, f)
        run([build], work)
        ttf = [os.path.join(work, "out", n) for n in os.listdir(os.path.join(work, "out"))
               if n.endswith(".ttf")][0]
        if woff2:
            copy = os.path.join(work, "alone.ttf")
            with open(ttf, "rb") as src, open(copy, "wb") as dst:
                dst.write(src.read())
            brotli, ttf = "/usr/bin/woff2_compress", copy
        run([brotli, ttf], work)
        b_wall, b_cpu, q_wall, q_cpu = [], [], [], []
        for _ in range(runs):
            w, c = run([build], work)
            b_wall.append(w)
            b_cpu.append(c)
            w, c = run([brotli, ttf], work)
            q_wall.append(w)
            q_cpu.append(c)
    med = statistics.median
    print(f"medians of {runs} alternating runs, milliseconds")
    print(f"kestrelle-build      wall {med(b_wall):7.1f}   cpu {med(b_cpu):7.1f}")
    label = "woff2_compress TTF" if woff2 else "brotli q11 on TTF "
    print(f"{label}   wall {med(q_wall):7.1f}   cpu {med(q_cpu):7.1f}")
    print(f"ratio                wall {med(b_wall) / med(q_wall):7.2f}   "
          f"cpu {med(b_cpu) / med(q_cpu):7.2f}   (target: wall at most 1.33)")
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
