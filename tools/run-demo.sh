#!/bin/sh
# Installs what is missing, builds the demo with the dev preset and starts it.
# Usage: tools/run-demo.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cd "$root"
cmake --preset dev
cmake --build --preset dev --target NavorinDemo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: no display (DISPLAY and WAYLAND_DISPLAY are unset); use: xvfb-run -a -s '-screen 0 1280x800x24' $0" >&2
    exit 2
fi
exec "$root/build/dev/app/NavorinDemo"
