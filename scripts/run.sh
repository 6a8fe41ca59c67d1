#!/usr/bin/env bash
# Starts the main job on the shipped defaults: the desktop window when a display
# is there and the launcher was built, otherwise the standalone service.
set -euo pipefail
BUILD_DIR="${1:-build}"
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$BUILD_DIR/kestrelle" ]; then
  exec "$BUILD_DIR/kestrelle"
fi
echo "No display found: starting the standalone service. Open the address below in a browser."
exec "$BUILD_DIR/kestrelle-serve"
