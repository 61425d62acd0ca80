#!/bin/sh
# The lean build's package list (tools/build-packages.txt) brings everything the
# README's lean build configures against: the libraries, the demo, the API
# reference and the packages, with tests and benchmarks off. And the full list
# (tools/debian-packages.txt) holds every one of them, so that the test command
# installs what the lean build needs too.
#   build_packages_test.sh <source dir> <work dir>
set -eu
src=$1
work=$2
if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-cache >/dev/null 2>&1; then
    echo "skipped: not a Debian system (no dpkg or apt-cache)"
    exit 77
fi
packages() { grep -v '^#' "$1" | grep -v '^[[:space:]]*$' | sort -u; }
packages "$src/tools/build-packages.txt" >"$work.lean"
packages "$src/tools/debian-packages.txt" >"$work.full"
if comm -23 "$work.lean" "$work.full" | grep .; then
    echo "tools/debian-packages.txt lacks the lean build's packages above" >&2
    exit 1
fi
rm -rf "$work"
# The README's lean configure, with the reference asked for: it is part of what the
# user's packages hold.
cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DNAVORIN_BUILD_TESTS=OFF -DNAVORIN_BUILD_BENCH=OFF -DNAVORIN_BUILD_DOCS=ON >"$work.log" 2>&1 ||
    { cat "$work.log" >&2; exit 1; }
grep -q '^build docs/api/html/index.html' "$work/build.ninja" || { echo "the lean build makes no API reference" >&2; exit 1; }
if grep -q '^build tests/' "$work/build.ninja"; then echo "the lean build builds tests" >&2; exit 1; fi
# shellcheck disable=SC2046
"$src/tests/install/packages_cover.sh" "$work" - $(cat "$work.lean")
