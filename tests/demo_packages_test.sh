#!/bin/sh
# The demo's package list (tools/demo-packages.txt, with the X server that
# tools/run-demo.sh adds without a display) brings everything the demo preset's
# configure needs: a package missing there fails the README's first command on
# a new machine before any window.
#   demo_packages_test.sh <source dir> <work dir>
set -eu
src=$1
work=$2
if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-cache >/dev/null 2>&1; then
    echo "skipped: not a Debian system (no dpkg or apt-cache)"
    exit 77
fi
rm -rf "$work"
cmake -S "$src" --preset demo -B "$work" >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
# shellcheck disable=SC2046
"$src/tests/install/packages_cover.sh" "$work" - $(grep -v '^#' "$src/tools/demo-packages.txt") xvfb xauth
