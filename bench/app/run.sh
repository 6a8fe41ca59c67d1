#!/usr/bin/env bash
# The editor service under a load generator on loopback: requests per second
# and latency of a cached GET /api/glyphs and of POST /api/generate, against
# build/kestrelle-serve on the default sheets; then the HTTP overhead of a
# generation over an in-process build_fonts of the same sheets (app_bench).
#
#   bash bench/app/run.sh [BUILD_DIR]
#   DURATION=20 bash bench/app/run.sh build     # seconds per wrk run (default 10)
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
DURATION="${DURATION:-10}"
SERVE="$BUILD_DIR/kestrelle-serve"
APP_BENCH="$BUILD_DIR/bench/app_bench"

if [ ! -x "$SERVE" ] || [ ! -f "$ROOT/resources/svg/en.svg" ] || ! command -v wrk >/dev/null; then
  echo "app: kestrelle-serve, the default sheets or wrk are missing; skipped"
  exit 0
fi

WORK="$(mktemp -d /tmp/kestrelle-app-run-XXXXXX)"
SERVE_PID=""
cleanup() {
  if [ -n "$SERVE_PID" ]; then kill "$SERVE_PID" 2>/dev/null || true; wait "$SERVE_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/home" "$WORK/data"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" KESTRELLE_RESOURCE_DIR="$ROOT/resources" PORT="$PORT" \
  "$SERVE" >"$WORK/serve.log" 2>&1 &
SERVE_PID=$!
URL="http://127.0.0.1:$PORT"
for _ in $(seq 1 300); do
  curl -sf -o /dev/null "$URL/api/config" && break
  sleep 0.1
done

total="$(curl -sf "$URL/api/glyphs" | python3 -c 'import json,sys; print(json.load(sys.stdin)["total"])' || echo '?')"
echo "app: kestrelle-serve on the default sheets ($total glyphs), one connection, ${DURATION}s per run"
echo "app: load average $(cut -d' ' -f1-3 /proc/loadavg)"

cat >"$WORK/post.lua" <<'LUA'
wrk.method = "POST"
LUA

report() {  # name, wrk output
  local rps p50 p90
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$2")"
  p50="$(awk '$1 == "50%" {print $2}' <<<"$2")"
  p90="$(awk '$1 == "90%" {print $2}' <<<"$2")"
  printf '  %-28s %10s req/s   median %9s   p90 %9s\n' "$1" "$rps" "$p50" "$p90"
}

# Milliseconds from a wrk latency text ("4.21ms", "1.02s", "850.00us").
to_ms() {
  awk -v v="$1" 'BEGIN {
    if (v ~ /us$/) { sub(/us$/, "", v); print v / 1000 }
    else if (v ~ /ms$/) { sub(/ms$/, "", v); print v + 0 }
    else if (v ~ /m$/) { sub(/m$/, "", v); print v * 60000 }
    else { sub(/s$/, "", v); print v * 1000 } }'
}

glyphs="$(wrk -t1 -c1 -d"${DURATION}s" --latency "$URL/api/glyphs")"
report "GET /api/glyphs (cached)" "$glyphs"
generate="$(wrk -t1 -c1 -d"$((DURATION * 2))s" --timeout 60s --latency -s "$WORK/post.lua" "$URL/api/generate")"
report "POST /api/generate" "$generate"

if [ -x "$APP_BENCH" ]; then
  # The median of single builds, as wrk gives the median of single requests.
  build_ms="$("$APP_BENCH" --benchmark_filter='^BM_BuildFonts' --benchmark_min_time=0.01 \
    --benchmark_repetitions=25 --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = [x for x in json.load(sys.stdin)["benchmarks"] if x.get("aggregate_name") == "median"][0]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
print(b["real_time"] * scale)')"
  gen_ms="$(to_ms "$(awk '$1 == "50%" {print $2}' <<<"$generate")")"
  awk -v g="$gen_ms" -v b="$build_ms" 'BEGIN {
    printf "  in-process build_fonts      %9.1f ms (median)\n", b
    printf "  /api/generate median        %9.1f ms\n", g
    printf "  HTTP overhead of generate   %9.1f ms = %.1f%% of the request\n", g - b, 100 * (g - b) / g }'
fi
