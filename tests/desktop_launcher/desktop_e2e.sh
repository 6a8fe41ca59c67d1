#!/usr/bin/env bash
# The desktop app under a virtual X server (run through xvfb-run):
#   desktop_e2e.sh KESTRELLE X11_CLOSE_WINDOW FORCE_PROBE_PORT_SO [SCREENSHOT]
# Starts the launcher, finds its port in its log, checks the window (title,
# size, minimum size) and that the page was loaded into it, takes a
# screenshot, then stops it every way it can stop: a signal while the window
# stays open, two signals in a row, the window's close button; and the start
# failures: an unknown argument, a port taken between probe and bind, no
# display.
set -uo pipefail

KESTRELLE=$1
CLOSE_WINDOW=$2
FORCE_PROBE_PORT=$3
SCREENSHOT=${4:-}
TITLE="Kestrelle Font Converter"

if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no DISPLAY; run this script through xvfb-run" >&2
  exit 1
fi

WORK=$(mktemp -d)
APP_PID=""
HOLDER_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null
  [ -n "$HOLDER_PID" ] && kill "$HOLDER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A home of its own: nothing of the user's is read or written.
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/.local/share
export XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset QV_FONT_DEV
# No GPU under Xvfb: let WebKit paint without its compositor.
export WEBKIT_DISABLE_COMPOSITING_MODE=1

FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }

# wait_until SECONDS COMMAND...: polls the command until it succeeds.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

LOG="" ERR=""
# start_app NAME [ARGS...]: starts the launcher with its output in files.
start_app() {
  local name=$1
  shift
  LOG=$WORK/$name.out ERR=$WORK/$name.err
  "$KESTRELLE" "$@" >"$LOG" 2>"$ERR" &
  APP_PID=$!
}

app_port() { grep -o 'running on http://127\.0\.0\.1:[0-9]*' "$LOG" | head -1 | sed 's/.*://'; }
has_port() { [ -n "$(app_port)" ]; }
app_window() { xdotool search --all --pid "$APP_PID" --name "^${TITLE}\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(app_window)" ]; }
alive() { kill -0 "$APP_PID" 2>/dev/null; }
dead() { ! alive; }
log_has() { grep -q -- "$1" "$LOG"; }
count_in_log() { grep -c -- "$1" "$LOG"; }
# The page asked for itself and then called the API.
page_loaded() {
  local root api
  root=$(grep -n '"GET / ' "$LOG" | head -1 | cut -d: -f1)
  api=$(grep -n '"GET /api/' "$LOG" | head -1 | cut -d: -f1)
  [ -n "$root" ] && [ -n "$api" ] && [ "$root" -lt "$api" ]
}
answers() { curl -s -o /dev/null -m 5 "http://127.0.0.1:$1/"; }
refused() { ! answers "$1"; }

# finish_app EXPECTED_STATUS WHAT: waits for the process and checks its status.
finish_app() {
  local expected=$1 what=$2
  if ! wait_until 60 dead; then
    fail "$what: the process did not end"
    kill -KILL "$APP_PID" 2>/dev/null
  fi
  wait "$APP_PID"
  local status=$?
  APP_PID=""
  if [ "$status" -eq "$expected" ]; then pass "$what: exit status $status"; else
    fail "$what: exit status $status, expected $expected"
    cat "$ERR" >&2
  fi
}

# ---- window, page, screenshot, SIGINT, close ----------------------------
# Development mode, so the service logs its requests.
start_app main --dev
if ! wait_until 60 has_port; then
  fail "no 'running on' line with the URL"
  cat "$LOG" "$ERR" >&2
  exit 1
fi
PORT=$(app_port)
pass "service on port $PORT"

if wait_until 60 has_window; then
  WID=$(app_window)
  geometry=$(xwininfo -id "$WID")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  if [ "$width" = 1280 ] && [ "$height" = 860 ]; then pass "window '$TITLE' is 1280x860"; else
    fail "window is ${width}x${height}, expected 1280x860"
  fi
  if xprop -id "$WID" WM_NORMAL_HINTS | grep -q 'minimum size: 1100 by 760'; then
    pass "minimum size 1100x760"
  else
    fail "minimum size hint missing: $(xprop -id "$WID" WM_NORMAL_HINTS)"
  fi
else
  fail "no window titled '$TITLE'"
  WID=""
fi

if wait_until 90 page_loaded; then pass "the page was loaded and called the API"; else
  fail "the page was not loaded: request log follows"
  cat "$LOG" >&2
fi
log_has '(development mode)' || fail "--dev did not turn development mode on"

if [ -n "$WID" ]; then
  shot=${SCREENSHOT:-$WORK/window.png}
  sleep 1  # let the page's replies reach the screen
  if import -window "$WID" "$shot" 2>/dev/null; then
    # A painted page is not one flat colour.
    spread=$(convert "$shot" -format '%[fx:standard_deviation]' info: 2>/dev/null)
    if awk -v s="$spread" 'BEGIN { exit !(s > 0.001) }'; then pass "screenshot $shot shows a painted page"; else
      fail "screenshot $shot is one flat colour"
    fi
  else
    fail "no screenshot of the window"
  fi
fi

kill -INT "$APP_PID"
if wait_until 30 log_has "Server stopped"; then pass "SIGINT stopped the server"; else fail "SIGINT did not stop the server"; fi
if wait_until 30 refused "$PORT"; then pass "the server no longer answers"; else fail "the server still answers after SIGINT"; fi
sleep 1
if alive; then pass "the process keeps running after SIGINT"; else fail "the process ended on SIGINT"; fi
if [ -n "$WID" ] && xwininfo -id "$WID" >/dev/null 2>&1; then pass "the window stays open after SIGINT"; else
  fail "the window is gone after SIGINT"
fi
[ -n "$WID" ] && "$CLOSE_WINDOW" "$WID"
finish_app 0 "close after SIGINT"
stops=$(count_in_log "Server stopped")
if [ "$stops" -eq 1 ]; then pass "one shutdown in the process's life"; else fail "$stops shutdowns"; fi

# ---- close button alone, production mode ------------------------------------
QV_FONT_DEV="yes " start_app close
if wait_until 60 has_port && wait_until 60 has_window; then
  log_has '(development mode)' && fail "development mode with QV_FONT_DEV='yes '"
  sleep 2  # the page loads meanwhile
  PORT=$(app_port)
  "$CLOSE_WINDOW" "$(app_window)"
  finish_app 0 "close button"
  stops=$(count_in_log "Server stopped")
  if [ "$stops" -eq 1 ]; then pass "closing shut the server down once"; else fail "closing: $stops shutdowns"; fi
  refused "$PORT" || fail "the server still answers after the process ended"
else
  fail "second start: no window or no page"
  cat "$LOG" "$ERR" >&2
fi

# ---- two signals in a row -------------------------------------------------
QV_FONT_DEV=YES start_app signals
if wait_until 60 has_port && wait_until 60 has_window; then
  log_has '(development mode)' || fail "QV_FONT_DEV=YES did not turn development mode on"
  kill -TERM "$APP_PID"
  kill -INT "$APP_PID"
  if wait_until 30 log_has "Received SIGINT: the server is already stopped" ||
    wait_until 1 log_has "Received SIGTERM: the server is already stopped"; then
    pass "the second signal found the server stopped"
  else
    fail "the second signal was not handled: $(cat "$LOG")"
  fi
  stops=$(count_in_log "Server stopped")
  if [ "$stops" -eq 1 ]; then pass "two signals, one shutdown"; else fail "two signals: $stops shutdowns"; fi
  alive || fail "the process ended on two signals"
  "$CLOSE_WINDOW" "$(app_window)"
  finish_app 0 "close after two signals"
  [ "$(count_in_log "Server stopped")" -eq 1 ] || fail "closing after two signals shut down again"
else
  fail "third start: no window"
  cat "$LOG" "$ERR" >&2
fi

# ---- arguments the command line rejects --------------------------------------
# --dev takes no value; everything else is unknown.
for bad in --no-such-option --dev=false extra; do
  start_app rejected "$bad"
  finish_app 2 "argument $bad"
  grep -q 'Usage: kestrelle' "$ERR" || fail "no usage message for $bad"
  has_port && fail "a port was sought despite $bad"
done
grep -q -- 'extra' "$ERR" || fail "the unknown argument is not named"

# ---- the probed port is taken before the server binds it -------------------
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$WORK/holder.out" &
HOLDER_PID=$!
wait_until 30 test -s "$WORK/holder.out"
TAKEN=$(cat "$WORK/holder.out")
LD_PRELOAD=$FORCE_PROBE_PORT KESTRELLE_TEST_PROBE_PORT=$TAKEN start_app taken
finish_app 1 "taken port"
if grep -q "127.0.0.1:$TAKEN: Address already in use" "$ERR"; then pass "the bind error is reported"; else
  fail "no bind error on standard error: $(cat "$ERR")"
fi
has_port && fail "the launcher reported a URL although the bind failed"
kill "$HOLDER_PID" 2>/dev/null
HOLDER_PID=""

# ---- no display -------------------------------------------------------------
LOG=$WORK/nodisplay.out ERR=$WORK/nodisplay.err
env -u DISPLAY -u WAYLAND_DISPLAY "$KESTRELLE" >"$LOG" 2>"$ERR"
status=$?
if [ "$status" -ne 0 ] && grep -q 'cannot open display' "$ERR"; then pass "no display: status $status, clear message"; else
  fail "no display: status $status, stderr: $(cat "$ERR")"
fi

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES check(s) failed" >&2
  exit 1
fi
echo "all desktop checks passed"
