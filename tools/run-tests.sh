#!/bin/sh
# Installs what is missing, builds with warnings as errors and runs every test.
# Usage: tools/run-tests.sh [preset]   (ci by default; asan for the sanitizer build)
# After the ci run, a short bounded pass of the fuzz preset (clang, libFuzzer).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-ci}
"$root/tools/install-deps.sh"
cd "$root"
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$(nproc)"
# The engine tests need no display; Chromium's sandbox is turned off by the test
# programs themselves, and only when they run as root.
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
ctest --preset "$preset" --parallel 4
if [ "$preset" = ci ]; then
    cmake --preset fuzz
    cmake --build --preset fuzz --parallel "$(nproc)"
    ctest --preset fuzz
fi
