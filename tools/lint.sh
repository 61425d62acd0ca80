#!/usr/bin/env bash
# Checks the layout of every tracked C++ file (clang-format) and lints the
# project's own translation units (clang-tidy). Exits non-zero on any finding.
# Usage: tools/lint.sh [preset]   (lint by default: build/lint, configured only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-lint}
build="$root/build/$preset"
started=$(date +%s)

"$root/tools/install-deps.sh"
cd "$root"

# The unversioned name first, so a newer default release is used where there is one.
first_of() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    done
    echo "lint: none of $* is installed" >&2
    return 1
}
format=$(first_of clang-format clang-format-14)
tidy=$(first_of clang-tidy clang-tidy-14)
# The runner of the same release as the linter it starts.
case "$(basename "$tidy")" in
    clang-tidy-*) runner=$(first_of "run-clang-tidy-${tidy##*clang-tidy-}" run-clang-tidy) ;;
    *) runner=$(first_of run-clang-tidy run-clang-tidy-14) ;;
esac
echo "lint: $("$format" --version | head -n 1); $("$tidy" --version | grep -m 1 -i version)"

failed=0

mapfile -t sources < <(git ls-files -- '*.h' '*.cpp' ':!:tests/fuzz/corpus/**')
if [ "${#sources[@]}" -eq 0 ]; then
    echo "lint: no tracked C++ files found (is $root a git checkout?)" >&2
    exit 2
fi
if ! "$format" --dry-run -Werror --ferror-limit=3 "${sources[@]}"; then
    echo "lint: clang-format would change the files above (run: $format -i <file>)" >&2
    failed=1
fi
formatted=$(date +%s)
echo "lint: clang-format, ${#sources[@]} files, $((formatted - started)) s"

# Compile commands come from configuring alone; a build is not needed. They are
# made again when a CMake file is newer than them.
if [ ! -f "$build/compile_commands.json" ] ||
    [ -n "$(find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' -o -name CMakePresets.json \) \
        -newer "$build/compile_commands.json" -print)" ]; then
    cmake --preset "$preset" >/dev/null
fi

# Our own sources only: not the build tree (moc, rcc) and not the fuzzer, which is
# built by clang with its own flags in another preset.
escaped=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
if ! "$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$(nproc)" -quiet \
    "^$escaped/(?!build/|tests/fuzz/)" 2>&1 |
    { grep -Ev $'^(\e\\[[0-9;]*m)*[0-9]+ warnings? (and [0-9]+ errors? )?generated\\.$' || true; }; then
    failed=1
fi
finished=$(date +%s)
echo "lint: clang-tidy, $((finished - formatted)) s"

if [ "$failed" -ne 0 ]; then
    echo "lint: FAILED after $((finished - started)) s" >&2
    exit 1
fi
echo "lint: clean, $((finished - started)) s"
