#!/usr/bin/env bash
# The service under slow and flooding clients on loopback (probe.py):
# latency of GET /api/config while 40 clients trickle header lines, and the
# service's memory while one client streams header lines without end.
#
#   bash bench/service_limits/run.sh [BUILD_DIR]
#   DURATION=15 CLIENTS=60 bash bench/service_limits/run.sh build
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SERVE="$BUILD_DIR/kestrelle-serve"
if [ ! -x "$SERVE" ]; then
  echo "service_limits: kestrelle-serve is missing; skipped"
  exit 0
fi

WORK="$(mktemp -d /tmp/kestrelle-limits-XXXXXX)"
SERVE_PID=""
cleanup() {
  if [ -n "$SERVE_PID" ]; then kill "$SERVE_PID" 2>/dev/null || true; wait "$SERVE_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

start_serve() {
  mkdir -p "$WORK/home" "$WORK/data"
  PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" KESTRELLE_RESOURCE_DIR="$ROOT/resources" PORT="$PORT" \
    "$SERVE" >"$WORK/serve.log" 2>&1 &
  SERVE_PID=$!
  for _ in $(seq 1 300); do
    curl -sf -o /dev/null "http://127.0.0.1:$PORT/api/config" && return 0
    sleep 0.1
  done
  echo "service_limits: kestrelle-serve did not answer" >&2
  exit 1
}

stop_serve() {
  kill "$SERVE_PID" 2>/dev/null || true
  wait "$SERVE_PID" 2>/dev/null || true
  SERVE_PID=""
}

echo "service_limits: load average $(cut -d' ' -f1-3 /proc/loadavg)"
start_serve
python3 "$ROOT/bench/service_limits/probe.py" "$PORT" "$SERVE_PID" slow
stop_serve
start_serve
python3 "$ROOT/bench/service_limits/probe.py" "$PORT" "$SERVE_PID" flood
stop_serve
