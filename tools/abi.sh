#!/bin/sh
# The shared libraries' ABI against the baseline kept in abi/: what a program
# built against an earlier 1.x needs of them.
#   tools/abi.sh check  <build dir> [work dir]   compares, prints what changed
#   tools/abi.sh update <build dir>              writes the baseline anew
#   tools/abi.sh compare <old.abi> <new.abi>     the verdict on two descriptions:
#                                                same, addition, break or error
#   tools/abi.sh describe <lib.so> <include dir> <out.abi>
#                                                one library's description, as
#                                                the baseline holds them
# check fails on an incompatible change (a program built against the baseline may
# break: a class's size, a removed function, a changed signature), and on a
# compatible one not yet in the baseline: an addition updates the baseline in the
# same commit. Each toolchain (compiler and Qt) has its own baseline,
# abi/<machine>_<compiler>-<version>_qt-<version>/: another's types differ in ways
# no change of ours caused. A toolchain without one skips (exit 77), saying so.
# The baseline is abidw's description of each installed library, limited to the
# types of the installed headers, gzipped (several MB of XML otherwise).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
baseline="$root/abi"
libraries="navorin_core navorin_webengine"

usage() {
    echo "usage: tools/abi.sh check|update <build dir> [work dir] | compare <old.abi> <new.abi>" \
         "| describe <lib.so> <include dir> <out.abi>" >&2
    exit 2
}

for tool in abidw abidiff; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: install abigail-tools (tools/install-deps.sh)" >&2
        exit 1
    }
done

# What a program compiled against the headers sees of the library: only the
# types those headers declare, without locations or paths, so that a build
# anywhere describes the same ABI.
describe() {  # <lib.so> <include dir> <out.abi>
    abidw --headers-dir "$2" --drop-private-types --no-show-locs --no-corpus-path --no-comp-dir-path \
          --type-id-style hash --out-file "$3" "$1"
}

# abidiff marks only a removed symbol as incompatible; a class grown or a changed
# parameter is a "change" to it, and breaks programs all the same. Only a report
# whose every summary removes and changes nothing is an addition alone.
# Prints same, addition, break or error; the report goes to <report>.
verdict() {  # <old.abi> <new.abi> <report>
    status=0
    abidiff "$1" "$2" >"$3" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        echo same
    elif [ $((status & 3)) -ne 0 ]; then
        echo error
    elif [ $((status & 8)) -ne 0 ] || grep -E 'changes summary: ' "$3" | grep -Eq ' [1-9][0-9]* (Removed|Changed)'; then
        echo break
    else
        echo addition
    fi
}

[ "$#" -ge 2 ] || usage
mode=$1
if [ "$mode" = describe ]; then
    [ "$#" -eq 4 ] || usage
    describe "$2" "$3" "$4"
    exit
fi
if [ "$mode" = compare ]; then
    [ "$#" -eq 3 ] || usage
    report=$(mktemp)
    trap 'rm -f "$report"' EXIT
    found=$(verdict "$2" "$3" "$report")
    echo "$found"
    cat "$report"
    [ "$found" = same ]
    exit
fi
build=$(cd "$2" && pwd)
work=${3:-"$build/abi-work"}
case $mode in check | update) ;; *) usage ;; esac

# The compiler and Qt the build used, as the build recorded them.
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "$build is no configured build (no CMakeCache.txt)" >&2; exit 1; }
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
qt_dir=$(sed -n 's/^Qt6Core_DIR:[A-Z]*=//p' "$cache")
qt_version=$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")$/\1/p' "$qt_dir/Qt6CoreConfigVersionImpl.cmake" 2>/dev/null |
             head -n 1)
case $("$compiler" --version | head -n 1) in *clang*) kind=clang ;; *) kind=gcc ;; esac
toolchain="$("$compiler" -dumpmachine)_$kind-$("$compiler" -dumpfullversion)_qt-${qt_version:-none}"
# One baseline for each toolchain CI builds with (Debian 12's and Debian 13's).
baseline="$baseline/$toolchain"

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
for component in core webengine development; do
    cmake --install "$build" --prefix "$prefix" --component "$component" >"$work/install.log"
done

describe_installed() {  # <library> <output>
    lib=$(find "$prefix" -name "lib$1.so.1" | head -n 1)
    [ -n "$lib" ] || { echo "lib$1.so.1 is not installed by $build (a static build?)" >&2; exit 1; }
    describe "$lib" "$prefix/include" "$2"
}

if [ "$mode" = update ]; then
    mkdir -p "$baseline"
    rm -f "$baseline"/*.abi.gz
    for library in $libraries; do
        describe_installed "$library" "$work/$library.abi"
        gzip -9n --stdout "$work/$library.abi" >"$baseline/lib$library.so.1.abi.gz"
    done
    echo "baseline written to abi/$toolchain/"
    exit 0
fi

if [ ! -d "$baseline" ]; then
    held=$(cd "$root/abi" 2>/dev/null && ls -d -- */ 2>/dev/null | tr -d / | tr '\n' ' ')
    echo "SKIPPED: abi/ holds no baseline for this toolchain, $toolchain (it holds: ${held:-none});" \
         "a toolchain's ABI differs in types none of our changes touched, so it is compared only with its own"
    exit 77
fi

failed=0
for library in $libraries; do
    stored="$baseline/lib$library.so.1.abi.gz"
    if [ ! -f "$stored" ]; then
        echo "lib$library.so.1 has no baseline: add it with tools/abi.sh update, in this commit"
        failed=1
        continue
    fi
    gzip -d --stdout "$stored" >"$work/$library.baseline.abi"
    describe_installed "$library" "$work/$library.abi"
    report="$work/$library.diff"
    case $(verdict "$work/$library.baseline.abi" "$work/$library.abi" "$report") in
        same)
            echo "lib$library.so.1: as in the baseline"
            continue
            ;;
        error) echo "lib$library.so.1: abidiff failed:" ;;
        break) echo "lib$library.so.1: ABI BREAK: a program built against the baseline may fail with this build:" ;;
        addition)
            echo "lib$library.so.1: an addition the baseline does not hold yet;" \
                 "run tools/abi.sh update on each toolchain's build and commit abi/ with it:"
            ;;
    esac
    cat "$report"
    failed=1
done
exit "$failed"
