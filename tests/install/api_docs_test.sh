#!/bin/sh
# The API reference's check fails on each kind of undocumented public name, naming
# it, and passes on the headers as they are: the same two steps as the build's
# (cmake/ApiDocsCheck.cmake, then Doxygen on the build's Doxyfile), run on a copy
# of the headers with one fault put in each time.
#   api_docs_test.sh <source dir> <build dir> <doxygen> <work dir>
set -eu
src=$1
build=$2
doxygen=$3
work=$4
rm -rf "$work"
mkdir -p "$work"

# check <case> pass | check <case> <text the failure must hold>...
# (each text on its own: CMake may break a long message between them)
check() {
    name=$1
    expected=$2
    shift
    out="$work/$name.out"
    status=0
    {
        cmake -DHEADERS_DIR="$work/include/navorin" -DVERSION_HEADER="$build/include/navorin/Version.h" \
            -P "$src/cmake/ApiDocsCheck.cmake" &&
            { cat "$build/docs/Doxyfile"
              echo "INPUT = $work/include/navorin $build/include/navorin/Version.h"
              echo "STRIP_FROM_PATH = $work/include $build/include"
              echo "OUTPUT_DIRECTORY = $work/out-$name"; } | "$doxygen" -
    } >"$out" 2>&1 || status=$?
    if [ "$expected" = pass ]; then
        [ "$status" -eq 0 ] || { cat "$out" >&2; echo "$name: the check failed on documented headers" >&2; exit 1; }
    else
        [ "$status" -ne 0 ] || { echo "$name: the check passed, though $* is undocumented" >&2; exit 1; }
        for text in "$@"; do
            grep -q -- "$text" "$out" || { cat "$out" >&2; echo "$name: the failure does not say \"$text\"" >&2; exit 1; }
        done
    fi
    echo "$name: as expected"
}

fresh() {
    rm -rf "$work/include"
    cp -r "$src/include" "$work/include"
}

# Puts a line into a header, before the line holding marker.
put_before() {
    file=$1 marker=$2 line=$3
    awk -v m="$marker" -v l="$line" 'index($0, m) && !done { print l; done = 1 } { print }' "$file" >"$file.new"
    mv "$file.new" "$file"
    grep -q -- "$line" "$file" || { echo "could not put \"$line\" into $file" >&2; exit 1; }
}

fresh
check as_they_are pass

fresh
put_before "$work/include/navorin/classlib/Application.h" "}  // namespace classlib" "NAVORIN_EXPORT int UndocumentedFunction();"
check function "UndocumentedFunction"

fresh
put_before "$work/include/navorin/page_automation/Navorin.h" "private:" "    void WebUndocumentedMember();"
check member "WebUndocumentedMember"

fresh
put_before "$work/include/navorin/control/PageDialog.h" "/// Answer at once (the default)" "    bool undocumentedField = false;"
check data_member "undocumentedField"

fresh
put_before "$work/include/navorin/com/Variant.h" "    VT_BOOL = 11," "    VT_UNDOCUMENTED = 12,"
check enumerator "VT_UNDOCUMENTED"

fresh
put_before "$work/include/navorin/Export.h" "/// Marks a class" "#define NAVORIN_UNDOCUMENTED_MACRO 1"
check macro "NAVORIN_UNDOCUMENTED_MACRO"

fresh
printf '#pragma once\n\n#define NAVORIN_HEADER_WITHOUT_COMMENT 1\n' >"$work/include/navorin/classlib/Undocumented.h"
check header "Undocumented.h" "no file comment"

fresh
printf '#pragma once\n\n/// @file\n/// A namespace of its own.\n\nnamespace undocumented_space {\n/// Documented itself.\nint Documented();\n}\n' \
    >"$work/include/navorin/classlib/Space.h"
check namespace "undocumented_space" "no header documents it"
