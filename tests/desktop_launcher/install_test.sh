#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts the app where a desktop finds
# it: executables, resources, a valid desktop entry naming the installed
# launcher, and the scalable icon the entry names.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD_DIR=$1
SOURCE_DIR=$2
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT

FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

if ! cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$PREFIX.log" 2>&1; then
  cat "$PREFIX.log" >&2
  rm -f "$PREFIX.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$PREFIX.log"

for exe in kestrelle kestrelle-folder-picker; do
  [ -x "$PREFIX/bin/$exe" ] || fail "bin/$exe missing"
done
ENTRY=$PREFIX/share/applications/kestrelle.desktop
ICON=$PREFIX/share/icons/hicolor/scalable/apps/kestrelle.svg
[ -f "$ENTRY" ] || fail "desktop entry missing"
[ -s "$ICON" ] || fail "icon missing"
grep -qx "Exec=$PREFIX/bin/kestrelle" "$ENTRY" || fail "Exec does not name the installed launcher: $(grep Exec "$ENTRY")"
grep -qx "Icon=kestrelle" "$ENTRY" || fail "Icon does not name the installed icon"
grep -qx "Name=Kestrelle Font Converter" "$ENTRY" || fail "Name is not the app's title"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$ENTRY" || fail "desktop-file-validate rejects the entry"
fi
# Every shipped resource is installed beside the data folder.
if [ -d "$SOURCE_DIR/resources" ]; then
  while IFS= read -r file; do
    [ -f "$PREFIX/share/kestrelle/$file" ] || fail "resource $file not installed"
  done < <(cd "$SOURCE_DIR/resources" && find . -type f | sed 's|^\./||')
fi

[ "$FAILURES" -eq 0 ] || exit 1
echo "install layout ok"
