#!/usr/bin/env bash
# The Debian package: CPack builds it, it lists the programs, resources,
# desktop entry, icon and documents, declares the shared libraries it needs,
# and, unpacked into a temporary root, its desktop entry validates and its
# kestrelle-serve finds the installed resources (no KESTRELLE_RESOURCE_DIR:
# the program looks in ../share/kestrelle beside its own folder).
#   package_test.sh BUILD_DIR
set -uo pipefail
BUILD_DIR=$(cd "$1" && pwd)
WORK=$(mktemp -d)
SERVE_PID=
XVFB_RUN_PID=
cleanup() {
  if [ -n "$SERVE_PID" ]; then kill "$SERVE_PID" 2>/dev/null; wait "$SERVE_PID" 2>/dev/null; fi
  if [ -n "$XVFB_RUN_PID" ]; then
    # A signal stops only the app's service (its window stays open until it
    # is closed), so the app is killed; xvfb-run then stops its X server.
    app=$(pgrep -P "$XVFB_RUN_PID" -f "^$WORK/root/usr/bin/kestrelle")
    [ -n "$app" ] && kill -KILL $app 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$XVFB_RUN_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$XVFB_RUN_PID" 2>/dev/null || wait "$XVFB_RUN_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

if ! (cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
DEB=$(ls "$WORK"/out/kestrelle_*.deb 2>/dev/null | head -n1)
[ -n "$DEB" ] || { echo "FAIL: no .deb made" >&2; exit 1; }
echo "package: $(basename "$DEB")"

# The files.
dpkg-deb --contents "$DEB" | awk '{print $NF}' >"$WORK/contents"
expected=(
  ./usr/bin/kestrelle-serve ./usr/bin/kestrelle-build ./usr/bin/kestrelle-sheets
  ./usr/share/kestrelle/config.json ./usr/share/kestrelle/index.html
  ./usr/share/kestrelle/svg/en.svg ./usr/share/kestrelle/svg/ru.svg
  ./usr/share/doc/kestrelle/copyright ./usr/share/doc/kestrelle/changelog.gz ./usr/share/man/man1/kestrelle-serve.1.gz
)
if [ -x "$BUILD_DIR/kestrelle" ]; then
  expected+=(./usr/bin/kestrelle ./usr/bin/kestrelle-folder-picker
    ./usr/share/applications/kestrelle.desktop
    ./usr/share/icons/hicolor/scalable/apps/kestrelle.svg)
fi
for f in "${expected[@]}"; do
  grep -qxF "$f" "$WORK/contents" || fail "$f is not in the package"
done
if grep -q '^\./usr/local/' "$WORK/contents"; then fail "files under /usr/local"; fi

# Dependencies from the shared libraries the programs use.
DEPENDS=$(dpkg-deb --field "$DEB" Depends)
echo "Depends: $DEPENDS"
for lib in libc6 libstdc++6 libfreetype6 libttfautohint1 libzip4 libwoff1 libutf8proc2 libfmt9; do
  [[ "$DEPENDS" == *"$lib"* ]] || fail "Depends lacks $lib"
done
if [ -x "$BUILD_DIR/kestrelle" ]; then
  for lib in libgtk-3-0 libwebkit2gtk-4.1-0; do
    [[ "$DEPENDS" == *"$lib"* ]] || fail "Depends lacks $lib"
  done
fi

# Lintian has nothing to say (errors and warnings; the README explains why
# the informational tags that remain are left).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1
  if grep -E '^[EW]: ' "$WORK/lintian.log" >&2; then fail "lintian findings"; fi
fi

# Unpacked into a temporary root.
ROOT=$WORK/root
dpkg -x "$DEB" "$ROOT" || fail "dpkg -x"
ENTRY=$ROOT/usr/share/applications/kestrelle.desktop
if [ -f "$ENTRY" ]; then
  desktop-file-validate "$ENTRY" || fail "desktop-file-validate rejects the entry"
  grep -qx "Exec=/usr/bin/kestrelle" "$ENTRY" || fail "Exec is not /usr/bin/kestrelle: $(grep ^Exec "$ENTRY")"
  grep -qx "Icon=kestrelle" "$ENTRY" || fail "Icon is not kestrelle"
fi

# kestrelle-serve from the unpacked root serves the installed page and sheets.
PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$WORK/home"
env -u KESTRELLE_RESOURCE_DIR HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" PORT="$PORT" \
  "$ROOT/usr/bin/kestrelle-serve" >"$WORK/serve.log" 2>&1 &
SERVE_PID=$!
up=
for _ in $(seq 1 300); do
  if curl -fsS -o /dev/null "http://127.0.0.1:$PORT/" 2>/dev/null; then up=1; break; fi
  kill -0 "$SERVE_PID" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$up" ]; then
  cat "$WORK/serve.log" >&2
  fail "kestrelle-serve from the package did not answer"
else
  page=$(curl -fsS "http://127.0.0.1:$PORT/")
  [[ "$page" == *"Kestrelle Font Converter"* ]] || fail "the page lacks the title"
  total=$(curl -fsS "http://127.0.0.1:$PORT/api/glyphs" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["total"])')
  [ "${total:-0}" -gt 100 ] || fail "the installed default sheets gave $total glyphs"
  gen=$(curl -fsS -X POST "http://127.0.0.1:$PORT/api/generate")
  [[ "$gen" == *'"ok":true'* ]] || fail "generation from the package: $gen"
fi

if [ -n "$SERVE_PID" ]; then kill "$SERVE_PID" 2>/dev/null; wait "$SERVE_PID" 2>/dev/null; SERVE_PID=; fi

# The desktop app as the menu entry starts it (its Exec line, moved into the
# temporary root), under a virtual X server: it serves the installed page.
if [ -f "$ENTRY" ] && command -v xvfb-run >/dev/null; then
  EXEC=$(sed -n 's/^Exec=//p' "$ENTRY")
  mkdir -p "$WORK/home2"
  env -u KESTRELLE_RESOURCE_DIR HOME="$WORK/home2" XDG_DATA_HOME="$WORK/home2/data" \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    xvfb-run -a "$ROOT$EXEC" >"$WORK/app.log" 2>&1 &
  XVFB_RUN_PID=$!
  port=
  for _ in $(seq 1 300); do
    port=$(grep -o 'running on http://127\.0\.0\.1:[0-9]*' "$WORK/app.log" | head -1 | sed 's/.*://')
    [ -n "$port" ] && break
    kill -0 "$XVFB_RUN_PID" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$port" ]; then
    cat "$WORK/app.log" >&2
    fail "the desktop app from the menu entry did not start its service"
  else
    total=$(curl -fsS "http://127.0.0.1:$port/api/glyphs" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["total"])')
    [ "${total:-0}" -gt 100 ] || fail "the desktop app's service gave $total glyphs"
  fi
fi

[ "$FAILURES" -eq 0 ] || exit 1
echo "package ok"
