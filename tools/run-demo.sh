#!/bin/sh
# Installs what the demo needs and is missing, builds it with the demo preset and
# starts it; with no display, under a virtual X server (Xvfb) of its own.
# Usage: tools/run-demo.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
lists="$root/tools/demo-packages.txt"
headless=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=yes
    list=$(mktemp)
    trap 'rm -f "$list"' EXIT
    printf 'xvfb\nxauth\n' >"$list"
    lists="$lists $list"
fi
# shellcheck disable=SC2086
"$root/tools/install-deps.sh" $lists
cd "$root"
cmake --preset demo
cmake --build --preset demo
if [ -n "$headless" ]; then
    echo "run-demo: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the window runs under Xvfb, unseen; close it with Ctrl+C" >&2
    exec xvfb-run -a -s '-screen 0 1280x800x24' "$root/build/demo/app/navorin-demo"
fi
exec "$root/build/demo/app/navorin-demo"
