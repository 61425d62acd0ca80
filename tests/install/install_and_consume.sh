#!/bin/sh
# Installs the project into a temporary prefix, builds the example against the
# installed package and runs it offscreen on a local page.
#   install_and_consume.sh <source dir> <build dir> <work dir>
set -eu
src=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
test -f "$prefix/include/navorin/navorin.h"
test -f "$prefix/include/navorin/page_automation/Navorin.h"
# Only the public face is installed: no engine internal (a header beside the
# engine's sources) lies under the prefix.
for header in "$src"/browser/webengine/*.h; do
    internal=$(basename "$header" .h)
    if find "$prefix" -name "$internal.h" | grep -q .; then
        echo "engine internal $internal.h is installed" >&2
        exit 1
    fi
done
# Shared libraries with a versioned name, unless the build was static.
if ls "$build"/browser/webengine/libnavorin_webengine.so* >/dev/null 2>&1; then
    find "$prefix" -name 'libnavorin_webengine.so.1' | grep -q .
fi
# In lib/ or the multiarch folder under it, whichever the build chose.
find "$prefix/lib" -path '*/cmake/Navorin/NavorinConfig.cmake' | grep -q .

cmake -S "$src/examples/form_filler" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log"
cmake --build "$work/example" >"$work/build.log"

"$src/tests/install/run_example.sh" "$work/example/form_filler" "$work"

# The Qt-free component alone: found without Qt, and linked without it.
cmake -S "$src/tests/install/core_consumer" -B "$work/core" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/core.log"
cmake --build "$work/core" >>"$work/core.log"
[ "$("$work/core/core_consumer")" = "1 0" ]
if ldd "$work/core/core_consumer" | grep -q 'libQt6'; then
    echo "the Core component links Qt" >&2
    exit 1
fi
