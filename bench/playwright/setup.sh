#!/bin/sh
# Makes the Playwright comparison runnable: Debian's chromium and Node, then
# playwright-core from the npm registry into the user's cache (nothing in the
# tree). many_controls_bench finds it there, or where NAVORIN_PLAYWRIGHT_DIR says.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../tools/install-deps.sh" "$here/packages.txt"
command -v npm >/dev/null || "$here/../../tools/install-deps.sh" "$here/node-packages.txt"
dir=${NAVORIN_PLAYWRIGHT_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/navorin-bench-playwright}
mkdir -p "$dir"
cp "$here/package.json" "$dir/package.json"
npm install --prefix "$dir" --no-audit --no-fund --loglevel=error
echo "playwright-core is in $dir"
