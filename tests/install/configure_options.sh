#!/bin/sh
# Configures every combination of the optional parts, a static build, one without
# the engine, and the project as another's subproject, where tests, benchmarks
# and demo stay out unless asked for.
#   configure_options.sh <source dir> <work dir>
set -eu
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

configure() {
    dir="$work/$1"
    shift
    if ! cmake -S "$src" -B "$dir" -G Ninja "$@" >"$dir.log" 2>&1; then
        echo "configure failed: $*" >&2
        cat "$dir.log" >&2
        exit 1
    fi
}

for tests in ON OFF; do
    for bench in ON OFF; do
        for app in ON OFF; do
            configure "t$tests-b$bench-a$app" -DNAVORIN_BUILD_TESTS=$tests -DNAVORIN_BUILD_BENCH=$bench \
                -DNAVORIN_BUILD_APP=$app
        done
    done
done
configure static -DBUILD_SHARED_LIBS=OFF
configure core-only -DNAVORIN_BUILD_WEBENGINE=OFF

mkdir -p "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Parent LANGUAGES CXX)
add_subdirectory("$src" navorin)
add_executable(user user.cpp)
target_link_libraries(user PRIVATE Navorin::Navorin)
CMAKE
echo '#include <navorin/navorin.h>
int main() { return 0; }' >"$work/parent/user.cpp"
if ! cmake -S "$work/parent" -B "$work/parent/build" -G Ninja >"$work/parent.log" 2>&1; then
    echo "configure failed as a subproject" >&2
    cat "$work/parent.log" >&2
    exit 1
fi
has_target() { grep -q "^build $1:" "$work/parent/build/build.ninja"; }
for left_out in boundary_classlib_tests navorin_bench NavorinDemo; do
    if has_target "$left_out"; then
        echo "a subproject builds $left_out by default" >&2
        exit 1
    fi
done
has_target user
has_target navorin_webengine
echo "configured: 8 combinations, static, without the engine, as a subproject"
