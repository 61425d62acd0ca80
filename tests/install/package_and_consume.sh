#!/bin/sh
# Makes the Debian packages of the build, checks what they hold and depend on,
# unpacks them into a scratch root and builds the example against that root alone,
# through CMake and through pkg-config, and runs it offscreen on a local page.
#   package_and_consume.sh <cpack> <source dir> <build dir> <work dir> <version>
set -eu
cpack=$1
src=$2
build=$3
work=$4
version=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
runtime="$work/packages/libnavorin1_${version}_$arch.deb"
dev="$work/packages/libnavorin-dev_${version}_$arch.deb"
demo="$work/packages/navorin-demo_${version}_$arch.deb"
found=$(cd "$work/packages" && ls ./*.deb | sort | tr '\n' ' ')
[ "$found" = "./libnavorin-dev_${version}_$arch.deb ./libnavorin1_${version}_$arch.deb ./navorin-demo_${version}_$arch.deb " ] ||
    fail "expected the three packages, found: $found"

# Depends as one dependency a line, without version constraints.
depends() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//' | grep .; }
has_dependency() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qx "$2"; }
for deb in "$runtime" "$dev" "$demo"; do
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
    for field in Maintainer Section Homepage Description; do
        [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "$(basename "$deb") has no $field"
    done
    package=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -c "$deb" >"$work/$package.list"
    grep -q " ./usr/share/doc/$package/copyright$" "$work/$package.list" || fail "$package has no copyright file"
done
has_dependency "$dev" "libnavorin1 (= $version)" || fail "libnavorin-dev does not depend on libnavorin1 $version"
has_dependency "$demo" "libnavorin1 (>= $version)" || fail "navorin-demo does not depend on libnavorin1"
# Debian 13 renamed some of them for its 64-bit time transition (libqt6core6t64).
for qt in libqt6core6 libqt6widgets6 libqt6printsupport6 libqt6webenginewidgets6 libqt6pdf6 libqt6pdfwidgets6 libcups2; do
    depends "$runtime" | grep -Eqx "${qt}(t64)?" || fail "libnavorin1 does not depend on $qt"
done
if depends "$runtime" | grep -q -- '-dev$' || depends "$demo" | grep -q -- '-dev$'; then
    fail "a runtime package depends on a development package"
fi
# What navorin.pc requires is in libnavorin-dev's dependencies.
dpkg-deb --fsys-tarfile "$dev" | tar -x -O --wildcards '*/pkgconfig/navorin.pc' >"$work/navorin.pc"
required=$(sed -n 's/^Requires\(\.private\)\{0,1\}: *//p' "$work/navorin.pc" | tr ',' ' ')
echo "navorin.pc requires: $required"
for pc in $required; do
    owner=$(dpkg -S "$(pkg-config --path "$pc")" | sed 's/:.*//')
    depends "$dev" | grep -qx "$owner" || fail "libnavorin-dev does not depend on $owner, which holds $pc.pc"
done
# Each SONAME of libnavorin1 is stated in its shlibs, for the programs built on it.
dpkg-deb -I "$runtime" shlibs >"$work/shlibs"
count=0
for soname in $(sed -n 's|.*/\(libnavorin_[a-z_]*\)\.so\.1 -> .*|\1|p' "$work/libnavorin1.list"); do
    grep -qx "$soname 1 libnavorin1 (>= $version)" "$work/shlibs" || fail "shlibs does not state $soname"
    count=$((count + 1))
done
[ "$count" -eq 6 ] || fail "libnavorin1 holds $count libraries, not 6"

# The development package holds the public face only, and no two packages hold one file.
grep -q ' ./usr/include/navorin/navorin.h$' "$work/libnavorin-dev.list" || fail "libnavorin-dev has no navorin/navorin.h"
for header in "$src"/browser/webengine/*.h; do
    internal=$(basename "$header" .h)
    if grep -q "/$internal\.h$" "$work/libnavorin-dev.list"; then fail "libnavorin-dev holds engine internal $internal.h"; fi
done
cat "$work"/*.list | grep -v '^d' | awk '{print $6}' | sort | uniq -d >"$work/clashes"
[ ! -s "$work/clashes" ] || fail "files in more than one package: $(cat "$work/clashes")"

# Debian's checker: no error and no warning; what it still says is in an override
# file of the package, with its reason.
command -v lintian >/dev/null 2>&1 || fail "lintian is not installed (tools/install-deps.sh installs it)"
lintian --fail-on error,warning --pedantic "$runtime" "$dev" "$demo" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt" >&2; fail "lintian found errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then fail "lintian found errors or warnings"; fi

root="$work/root"
for deb in "$runtime" "$dev" "$demo"; do dpkg -x "$deb" "$root"; done
libdir=$(dirname "$(find "$root" -name libnavorin_boundary.so.1)")
# An icon under NxN is N pixels square (a PNG's width and height are bytes 16 to 23).
for png in "$root"/usr/share/icons/hicolor/*x*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$dims" = "$size" ] || fail "icon $png is $dims, not $size"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/org.example.navorin.NavorinDemo.svg" ] || fail "no scalable icon"

# Every library a binary needs is found, and ours only in the root.
check_ldd() {
    ldd "$1" >"$work/ldd.txt" 2>&1 || fail "ldd $1 failed: $(cat "$work/ldd.txt")"
    if grep -q 'not found' "$work/ldd.txt"; then fail "$1: $(grep 'not found' "$work/ldd.txt")"; fi
    ours=0
    for path in $(awk '$1 ~ /^libnavorin_/ {print $3}' "$work/ldd.txt"); do
        [ "$(dirname "$(realpath "$path")")" = "$(realpath "$libdir")" ] || fail "$1 loads $path, outside the root"
        ours=$((ours + 1))
    done
    [ "$ours" -ge 4 ] || fail "$1 loads $ours libraries of ours"
}
(unset LD_LIBRARY_PATH; check_ldd "$root/usr/bin/navorin-demo")
[ -f "$root/usr/share/man/man1/navorin-demo.1.gz" ] || fail "navorin-demo has no manual page"
has_dependency "$dev" "pkgconf" || fail "libnavorin-dev does not depend on pkgconf, which gives pkg-config"

cmake -S "$src/examples/form_filler" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >"$work/configure.log"
grep -qx "Navorin_DIR:PATH=$libdir/cmake/Navorin" "$work/example/CMakeCache.txt" || fail "the example did not find Navorin in the root"
cmake --build "$work/example" >"$work/build.log"
# Finding Navorin asks a program for nothing beyond the Qt of the public headers:
# what the shared libraries use besides (Qt PDF, libcups) is theirs alone.
mkdir -p "$work/qt-only"
cat >"$work/qt-only/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(QtOnly LANGUAGES CXX)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets WebEngineCore)
EOF
cmake -S "$work/qt-only" -B "$work/qt-only/build" -G Ninja >"$work/qt-only.log"
cached() { sed -n 's/^\([A-Za-z0-9_.+-]*\):[A-Z]*=.*$/\1/p' "$1/CMakeCache.txt" | sort; }
cached "$work/qt-only/build" >"$work/qt-only.names"
extra=$(cached "$work/example" | comm -23 - "$work/qt-only.names" |
    grep -v -x -e CMAKE_PREFIX_PATH -e Navorin_DIR -e 'FormFiller_.*' | tr '\n' ' ')
[ -z "$extra" ] || fail "finding Navorin looked for more than Qt's Widgets and WebEngineCore: $extra"
# Every file of the system that the example's configure read, its build included
# or its link named is in what libnavorin-dev brings (libnavorin1's dependencies
# among them), with the compiler and CMake.
# shellcheck disable=SC2046
"$src/tests/install/packages_cover.sh" "$work/example" "$root" \
    $(depends "$dev" | grep -v -x libnavorin1) $(depends "$runtime") build-essential cmake ninja-build ||
    fail "building the example needs more than libnavorin-dev brings"

# The files give the installed paths plainly. Used from the unpacked root, their
# prefix is moved in a copy (--define-variable would move Qt's paths as well).
mkdir -p "$work/pkgconfig"
for pc in navorin navorin-core; do
    grep -qx 'prefix=/usr' "$libdir/pkgconfig/$pc.pc" || fail "$pc.pc's prefix is not /usr: $(grep '^prefix=' "$libdir/pkgconfig/$pc.pc")"
    if PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs "$pc" | grep -q '\.\./'; then
        fail "$pc.pc gives a path with ..: $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs "$pc")"
    fi
    sed "s|^prefix=/usr\$|prefix=$root/usr|" "$libdir/pkgconfig/$pc.pc" >"$work/pkgconfig/$pc.pc"
done
export PKG_CONFIG_PATH="$work/pkgconfig"
[ "$(cd "$(pkg-config --variable=includedir navorin)" && pwd -P)" = "$(cd "$root/usr/include" && pwd -P)" ] ||
    fail "navorin.pc with its prefix moved does not point into the root"
# shellcheck disable=SC2046
g++ -std=c++20 "$src/examples/form_filler/main.cpp" -o "$work/form_filler_pc" $(pkg-config --cflags --libs navorin) ||
    fail "the example did not build through pkg-config"
readelf -d "$work/form_filler_pc" | grep -q 'NEEDED.*\[libnavorin_webengine\.so\.1\]' || fail "the pkg-config build does not need libnavorin_webengine.so.1"

# The CMake build finds our libraries in the root by its own RUNPATH; the
# pkg-config build has none, so it alone is given the root's library folder.
(
    unset LD_LIBRARY_PATH
    check_ldd "$work/example/form_filler"
    "$src/tests/install/run_example.sh" "$work/example/form_filler" "$work" || fail "the CMake build did not do its work"
) || exit 1
(
    export LD_LIBRARY_PATH="$libdir"
    check_ldd "$work/form_filler_pc"
    "$src/tests/install/run_example.sh" "$work/form_filler_pc" "$work" || fail "the pkg-config build did not do its work"
) || exit 1
for deb in "$runtime" "$dev" "$demo"; do echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"; done
echo "unpacked packages consumed through CMake and pkg-config"
