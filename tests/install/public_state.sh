#!/bin/sh
# A public class of an installed library shows no state of its own beyond one
# private pointer to its private part, no public or protected data member (a
# field a program sets would grow the class with each new one), and no private
# method or type but those Qt's Q_OBJECT adds: what abidw reads of the library
# through its installed headers.
#   public_state.sh <prefix> <work dir> <library>:<class> ...
set -eu
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
prefix=$1
work=$2
shift 2
mkdir -p "$work"
failed=0
for pair in "$@"; do
    library=${pair%%:*}
    class=${pair#*:}
    lib=$(find "$prefix" -name "lib$library.so.1" | head -n 1)
    [ -n "$lib" ] || { echo "lib$library.so.1 is not installed under $prefix" >&2; exit 1; }
    abi="$work/$library.abi"
    [ -f "$abi" ] || "$tools/abi.sh" describe "$lib" "$prefix/include" "$abi"
    # The class's own lines (its first full definition), one level in: each private
    # data member with its name, each private function or type with its name.
    found=$(awk -v class="$class" '
        function name(line) { sub(/.* name=\047/, "", line); sub(/\047.*/, "", line); return line }
        # A definition has a size (abidw 2.6 puts it after the visibility, 2.2 before).
        !inside && index($0, "<class-decl name=\047" class "\047 ") && /size-in-bits=/ && !/is-declaration-only/ {
            inside = 1; match($0, /^ */); indent = RLENGTH + 2; print "class"; next
        }
        !inside { next }
        { match($0, /^ */) }
        RLENGTH == indent - 2 && /<\/class-decl>/ { exit }
        RLENGTH == indent && /<data-member access=\047private\047/ && !/static=\047yes\047/ { what = "data"; next }
        RLENGTH == indent && /<data-member access=\047(public|protected)\047/ && !/static=\047yes\047/ { what = "field"; next }
        RLENGTH == indent && /<member-function access=\047private\047/ { what = "function"; next }
        RLENGTH == indent && /<member-type access=\047private\047/ { what = "type"; next }
        RLENGTH == indent { what = ""; next }
        RLENGTH == indent + 2 && what != "" { print what, name($0); what = "" }
    ' "$abi")
    if [ -z "$found" ]; then
        echo "$class: no definition in lib$library.so.1" >&2
        failed=1
        continue
    fi
    data=$(echo "$found" | sed -n 's/^data //p')
    fields=$(echo "$found" | sed -n 's/^field //p')
    if [ -n "$fields" ]; then
        echo "$class shows data members a program could set: $(echo "$fields" | tr "\n" " ")" >&2
        failed=1
    fi
    others=$(echo "$found" | sed -n 's/^\(function\|type\) //p' | grep -Ev '^(qt_.*|QPrivateSignal)$' || true)
    if [ "$(echo "$data" | grep -c .)" -ne 1 ]; then
        echo "$class holds $(echo "$data" | grep -c .) private data members, not one pointer: $(echo "$data" | tr "\n" " ")" >&2
        failed=1
    fi
    if [ -n "$others" ]; then
        echo "$class shows private functions or types: $(echo "$others" | tr "\n" " ")" >&2
        failed=1
    fi
    [ "$failed" -ne 0 ] || echo "$class: one private member ($data)"
done
exit "$failed"
