#!/usr/bin/env bash
# Runs each fuzzer for FUZZ_SECONDS (default 60) on its own corpus folder.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build-fuzz}" && pwd)"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
cd "$(dirname "$0")"
for f in "$BUILD_DIR"/fuzz/*_fuzzer; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  mkdir -p "corpus-$name"
  seeds=()
  [ -d "seeds/$name" ] && seeds=("seeds/$name")
  dict=()
  [ -f "dicts/$name.dict" ] && dict=("-dict=dicts/$name.dict")
  echo "== $name for ${SECONDS_EACH}s"
  "$f" -max_total_time="$SECONDS_EACH" -artifact_prefix="crash-$name-" "${dict[@]}" \
    "corpus-$name" "${seeds[@]}"
done
