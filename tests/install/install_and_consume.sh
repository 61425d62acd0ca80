#!/bin/sh
# Installs the project into a temporary prefix, builds the example against the
# installed package and runs it offscreen on a local page.
#   install_and_consume.sh <source dir> <build dir> <work dir> <version>
set -eu
src=$1
build=$2
work=$3
version=$4
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
test -f "$prefix/include/navorin/navorin.h"
test -f "$prefix/include/navorin/page_automation/Navorin.h"
# Only the public face is installed: no internal header (one beside the sources:
# the engine's, the control's, the class library's helpers) lies under the prefix.
for header in "$src"/browser/webengine/*.h "$src"/browser/control/*.h "$src"/classlib/*.h; do
    internal=$(basename "$header" .h)
    if find "$prefix" -name "$internal.h" | grep -q .; then
        echo "internal header $internal.h is installed" >&2
        exit 1
    fi
done
# Two shared libraries with a versioned name, unless the build was static: the
# core and the engine's. Their public classes hold their state behind one
# pointer (read from the debug information, which a build without it lacks), and
# they export no name the installed headers do not declare.
if find "$prefix" -name 'libnavorin_*.so*' | grep -q .; then
    found=$(find "$prefix" -name 'libnavorin_*.so.1' -printf '%f\n' | sort | tr '\n' ' ')
    [ "$found" = "libnavorin_core.so.1 libnavorin_webengine.so.1 " ] || {
        echo "installed libraries: $found; expected libnavorin_core.so.1 and libnavorin_webengine.so.1" >&2
        exit 1
    }
    "$src/tests/install/exported_names.sh" "$prefix"
    lib=$(find "$prefix" -name 'libnavorin_webengine.so.1')
    if readelf -S "$lib" | grep -q '\.debug_info'; then
        "$src/tests/install/public_state.sh" "$prefix" "$work/abi" \
            navorin_webengine:WebEngineBackend navorin_webengine:BrowserControl \
            navorin_webengine:Session navorin_webengine:Page
    else
        echo "the public classes' state is not checked: the build has no debug information"
    fi
fi
# In lib/ or the multiarch folder under it, whichever the build chose.
find "$prefix/lib" -path '*/cmake/Navorin/NavorinConfig.cmake' | grep -q .

cmake -S "$src/examples/form_filler" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log"
cmake --build "$work/example" >"$work/build.log"

"$src/tests/install/run_example.sh" "$work/example/form_filler" "$work"

# The admin example, both programs, on the installed package alone.
cmake -S "$src/examples/form_site" -B "$work/form_site" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/form_site.log"
cmake --build "$work/form_site" >>"$work/form_site.log"
"$src/tests/example_on_engine/run_form_site.sh" "$work/form_site/with_navorin" "$work/form_site/with_session" \
    "$work/form_site-run"

# The Qt-free component alone: found without Qt, and linked without it.
cmake -S "$src/tests/install/core_consumer" -B "$work/core" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/core.log"
cmake --build "$work/core" >>"$work/core.log"
[ "$("$work/core/core_consumer")" = "1 0 $version" ]
# The version is the project's wherever a program reads it.
[ "$(PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name navorin-core.pc)") pkg-config --modversion navorin-core)" = "$version" ]
if ldd "$work/core/core_consumer" | grep -q 'libQt6'; then
    echo "the Core component links Qt" >&2
    exit 1
fi
