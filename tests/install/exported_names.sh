#!/bin/sh
# The installed shared libraries export no name of ours that the installed
# headers do not declare: a class or function one layer shares with another
# inside a library stays hidden in it, so no program comes to depend on it and
# the ABI check never freezes it. Of each exported symbol of ours (its own name in
# one of our namespaces, or a class's typeinfo, vtable or thunk), the name right
# under the namespace is read: browser::NestedWait::run() gives NestedWait.
#   exported_names.sh <prefix>
set -eu
prefix=$1
libraries=$(find "$prefix" -name 'libnavorin_*.so.1')
[ -n "$libraries" ] || { echo "no shared library of ours under $prefix" >&2; exit 1; }
failed=0
for lib in $libraries; do
    names=$(nm -DC --defined-only "$lib" | sed 's/^[0-9a-f]* [A-Za-z] //' |
        sed -E 's/^((typeinfo name|typeinfo|vtable|VTT|construction vtable|guard variable) for |(non-)?virtual thunk to )//' |
        sed -nE 's/^(browser|classlib|com|mshtml|navorin)::([A-Za-z_][A-Za-z0-9_]*).*$/\2/p' | sort -u)
    [ -n "$names" ] || { echo "$(basename "$lib") exports no name of ours" >&2; failed=1; continue; }
    for name in $names; do
        if ! grep -rqw -- "$name" "$prefix/include/navorin"; then
            echo "$(basename "$lib") exports $name, which no installed header declares" >&2
            failed=1
        fi
    done
    echo "$(basename "$lib"): $(echo "$names" | wc -l) names of ours exported, each in the installed headers"
done
exit "$failed"
