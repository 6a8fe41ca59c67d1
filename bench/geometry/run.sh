#!/usr/bin/env bash
# Time and peak memory of reading generated sheets against their size, one
# kestrelle-sheets process per sheet (bench/geometry/make_sheets.py lists the
# cases): even-odd polygons, strokes, many overlapping shapes in one glyph.
#   bench/geometry/run.sh [BUILD_DIR] [TIMEOUT_SECONDS]
# Prints "case n seconds peak_KB glyphs" per sheet; "timeout" when a sheet
# takes longer than the timeout (default 30 s).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
LIMIT="${2:-30}"
SHEETS="$BUILD_DIR/kestrelle-sheets"
[ -x "$SHEETS" ] || { echo "geometry: $SHEETS is missing; skipped"; exit 0; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
/usr/bin/python3 "$ROOT/bench/geometry/make_sheets.py" "$WORK"
echo '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"/>' > "$WORK/empty.svg"
printf '%-16s %7s %9s %10s %s\n' case n seconds peak_KB glyphs
for f in $(ls "$WORK" | grep -v '^empty' | sort -V); do
  base="${f%.svg}"
  name="${base%-*}"
  n="${base##*-}"
  if out="$( { /usr/bin/time -f '%e %M' timeout "$LIMIT" "$SHEETS" "$WORK/$f" "$WORK/empty.svg" \
               > "$WORK/out.txt"; } 2>&1 )"; then
    glyphs="$(grep -c "^  '" "$WORK/out.txt" || true)"
    read -r secs kb <<< "$(echo "$out" | tail -1)"
    printf '%-16s %7s %9s %10s %s\n' "$name" "$n" "$secs" "$kb" "$glyphs"
  else
    printf '%-16s %7s %9s %10s %s\n' "$name" "$n" timeout - -
  fi
done
