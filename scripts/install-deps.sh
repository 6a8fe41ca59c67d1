#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing
# Kestrelle needs. Safe to run again: packages already present are skipped.
set -euo pipefail

cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev ccache
  clang-format
  # libraries
  libcpp-httplib-dev nlohmann-json3-dev libpugixml-dev libwoff-dev libbrotli-dev
  libfmt-dev libutf8proc-dev libcli11-dev libkainjow-mustache-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libzip-dev libttfautohint-dev libfreetype-dev
  # CLDR exemplar characters, read at build time for the language table
  unicode-cldr-core
  # packaging: make package (CPack DEB, dpkg-shlibdeps) and its checks
  dpkg-dev fakeroot lintian file
  # outline geometry: unions (Clipper), stroke outlines (Anti-Grain
  # Geometry); Boost.Geometry for the report's ink measures
  libboost-dev libpolyclipping-dev libagg-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev libharfbuzz-dev librsvg2-dev
  opentype-sanitizer woff2 xvfb xdotool x11-utils xauth imagemagick desktop-file-utils
  chromium curl wrk hyperfine python3-fonttools python3-brotli
  # fonts the sheet generator draws from, and fonts for the page tests
  fonts-dejavu-core fonts-paratype fonts-liberation2 fonts-linuxlibertine
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: Debian packages present"
fi

if ! command -v node >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq nodejs npm
fi

# Browser tests drive Debian's chromium through playwright-core (no browser download).
if [ -f tests/e2e/browser/package.json ]; then
  if [ ! -d tests/e2e/browser/node_modules/playwright-core ]; then
    echo "install-deps: npm packages for the browser tests"
    (cd tests/e2e/browser && npm install --no-audit --no-fund --loglevel=error)
  fi
fi
echo "install-deps: done"
