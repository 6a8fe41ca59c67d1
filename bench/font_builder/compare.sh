#!/usr/bin/env bash
# kestrelle-build against the fontTools pipeline (baseline_pipeline.py) on the
# same sheets, whole processes timed by hyperfine; prints the ratio, the
# Brotli floor, the share of the build spent outside Brotli and the sizes.
#   bench/font_builder/compare.sh [BUILD_DIR] [EN_SVG RU_SVG]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
EN="$(realpath "${2:-$ROOT/resources/svg/en.svg}")"
RU="$(realpath "${3:-$ROOT/resources/svg/ru.svg}")"
BUILD="$BUILD_DIR/kestrelle-build"
BASELINE="$ROOT/bench/font_builder/baseline_pipeline.py"
BENCH="$BUILD_DIR/bench/font_builder_bench"
PY=/usr/bin/python3

for tool in hyperfine "$PY" "$BUILD"; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
for side in ours baseline; do
  mkdir -p "$WORK/$side"
  printf '{"svg_en": "%s", "svg_ru": "%s", "output_dir": "out"}\n' "$EN" "$RU" \
    > "$WORK/$side/config.json"
done
(cd "$WORK/ours" && "$BUILD" > log.txt)
(cd "$WORK/baseline" && "$PY" "$BASELINE" > log.txt)
grep -q '^Done: {"errors":\[\]' "$WORK/ours/log.txt" || { cat "$WORK/ours/log.txt"; exit 1; }

# Each side runs in its own folder, as the tools read config.json from there.
(cd "$WORK/ours" && hyperfine -N --warmup 3 --min-runs 20 --style none \
  --export-json "$WORK/ours.json" -n kestrelle-build "$BUILD" > /dev/null)
(cd "$WORK/baseline" && hyperfine -N --warmup 3 --min-runs 10 --style none \
  --export-json "$WORK/baseline.json" -n fonttools-pipeline "$PY $BASELINE" > /dev/null)

floor_ms=""
if [ -x "$BENCH" ]; then
  KESTRELLE_BENCH_EN_SVG="$EN" KESTRELLE_BENCH_RU_SVG="$RU" \
  "$BENCH" --benchmark_filter='BM_BrotliFloor|BM_Woff2' --benchmark_format=json \
    --benchmark_min_time=0.5 2>/dev/null > "$WORK/floor.json" || true
  floor_ms="$("$PY" -c 'import json,sys; b={x["name"]: x for x in json.load(open(sys.argv[1]))["benchmarks"]}; print(b["BM_BrotliFloor"]["cpu_time"], b["BM_Woff2"]["cpu_time"])' "$WORK/floor.json" 2>/dev/null || true)"
fi

"$PY" - "$WORK" "$floor_ms" <<'PY'
import glob, json, os, sys
work, floor = sys.argv[1], sys.argv[2]
load = lambda name: json.load(open(os.path.join(work, name)))["results"][0]
ours, base = load("ours.json"), load("baseline.json")
ms = lambda r: r["mean"] * 1000
cpu = lambda r: (r["user"] + r["system"]) * 1000
sd = lambda r: r["stddev"] * 1000
print("whole process, mean of the runs (wall clock; CPU = user + system)")
print(f"kestrelle-build      {ms(ours):8.1f} ms wall ± {sd(ours):.1f}  {cpu(ours):8.1f} ms CPU")
print(f"fonttools pipeline   {ms(base):8.1f} ms wall ± {sd(base):.1f}  {cpu(base):8.1f} ms CPU")
print(f"speed-up             {base['mean'] / ours['mean']:8.2f} x wall   "
      f"{cpu(base) / cpu(ours):8.2f} x CPU   (target: at least 6 x)")
if floor.strip():
    f, w = (float(x) for x in floor.split())
    print(f"Brotli q11 floor     {f:8.1f} ms CPU (the TTF's bytes; our WOFF2 stage: {w:.1f} ms)")
    print(f"build / floor        {cpu(ours) / f:8.2f} CPU   {ms(ours) / f:8.2f} wall   "
          "(target: at most 1.33)")
    print(f"outside Brotli       {(cpu(ours) - f) / cpu(ours) * 100:8.1f} % of CPU   "
          f"{(ms(ours) - f) / ms(ours) * 100:5.1f} % of wall   (target: under 25 %)")
print()
print(f"{'file':8} {'ours':>8} {'baseline':>9}")
for ext in ("otf", "ttf", "woff2"):
    a = glob.glob(os.path.join(work, "ours", "out", f"*.{ext}"))
    b = glob.glob(os.path.join(work, "baseline", "out", f"*.{ext}"))
    sa = os.path.getsize(a[0]) if a else -1
    sb = os.path.getsize(b[0]) if b else -1
    flag = "" if 0 <= sa <= sb else "  <- larger"
    print(f"{ext:8} {sa:8d} {sb:9d}{flag}")
PY
