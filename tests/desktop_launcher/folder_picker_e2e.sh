#!/usr/bin/env bash
# The folder picker child under a virtual X server (run through xvfb-run):
#   folder_picker_e2e.sh KESTRELLE_FOLDER_PICKER X11_CLOSE_WINDOW
# Its contract: the chosen folder on standard output with status 0; status 1
# and "-128 cancelled" on standard error when cancelled; status 2 and an error
# text otherwise.
set -uo pipefail

PICKER=$1
CLOSE_WINDOW=$2
PROMPT="Выберите папку с en.svg/eng.svg и/или ru.svg/rus.svg"

if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no DISPLAY; run this script through xvfb-run" >&2
  exit 1
fi

WORK=$(mktemp -d)
PICKER_PID=""
cleanup() {
  [ -n "$PICKER_PID" ] && kill -KILL "$PICKER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The chooser opens in the home folder: one with blanks and Cyrillic letters.
export HOME="$WORK/Листы глифов"
mkdir -p "$HOME"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache

FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }

wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

picker_window() { xdotool search --all --pid "$PICKER_PID" --name "^${PROMPT}\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(picker_window)" ]; }
dead() { ! kill -0 "$PICKER_PID" 2>/dev/null; }

# pick NAME ACTION: starts the picker, waits for its dialog, acts on it
# (ACTION gets the window id) and leaves the status in STATUS.
pick() {
  local name=$1 action=$2
  OUT=$WORK/$name.out ERR=$WORK/$name.err
  "$PICKER" "$PROMPT" >"$OUT" 2>"$ERR" &
  PICKER_PID=$!
  if ! wait_until 60 has_window; then
    fail "$name: no dialog titled with the prompt"
    kill -KILL "$PICKER_PID"
  else
    local wid
    wid=$(picker_window)
    sleep 0.5  # the dialog maps its contents
    xdotool windowfocus --sync "$wid" 2>/dev/null
    "$action" "$wid"
  fi
  wait_until 60 dead || kill -KILL "$PICKER_PID"
  wait "$PICKER_PID"
  STATUS=$?
  PICKER_PID=""
}

press_return() { xdotool key --window "$1" Return 2>/dev/null || xdotool key Return; }
press_escape() { xdotool key --window "$1" Escape 2>/dev/null || xdotool key Escape; }
close_button() { "$CLOSE_WINDOW" "$1"; }

pick choose press_return
if [ "$STATUS" -eq 0 ] && [ "$(cat "$OUT")" = "$HOME" ] && [ "$(tail -c1 "$OUT" | od -An -c | tr -d ' ')" = '\n' ]; then
  pass "choice: status 0, the folder on standard output"
else
  fail "choice: status $STATUS, stdout '$(cat "$OUT")', stderr '$(cat "$ERR")'"
fi

for how in press_escape close_button; do
  pick "$how" "$how"
  if [ "$STATUS" -eq 1 ] && grep -q -- '-128 cancelled' "$ERR" && [ ! -s "$OUT" ]; then
    pass "cancel ($how): status 1, -128 cancelled"
  else
    fail "cancel ($how): status $STATUS, stdout '$(cat "$OUT")', stderr '$(cat "$ERR")'"
  fi
done

env -u DISPLAY -u WAYLAND_DISPLAY "$PICKER" "$PROMPT" >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err"
STATUS=$?
if [ "$STATUS" -eq 2 ] && grep -q 'cannot open display' "$WORK/nodisplay.err"; then
  pass "no display: status 2, cannot open display"
else
  fail "no display: status $STATUS, stderr '$(cat "$WORK/nodisplay.err")'"
fi

"$PICKER" >"$WORK/noargs.out" 2>"$WORK/noargs.err"
STATUS=$?
if [ "$STATUS" -eq 2 ] && grep -q 'usage' "$WORK/noargs.err"; then pass "no prompt: status 2, usage"; else
  fail "no prompt: status $STATUS, stderr '$(cat "$WORK/noargs.err")'"
fi

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES check(s) failed" >&2
  exit 1
fi
echo "all folder picker checks passed"
