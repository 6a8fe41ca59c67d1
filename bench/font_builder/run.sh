#!/usr/bin/env bash
# `make bench` runs this after the benchmark programs: the side-by-side
# comparison with the fontTools pipeline on the default sheets.
set -euo pipefail
BUILD_DIR="${1:-build}"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
if [ ! -x "$BUILD_DIR/kestrelle-build" ] || [ ! -f "$ROOT/resources/svg/en.svg" ]; then
  echo "font_builder: kestrelle-build or the default sheets are missing; comparison skipped"
  exit 0
fi
bash "$ROOT/bench/font_builder/compare.sh" "$BUILD_DIR"
