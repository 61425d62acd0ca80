#!/bin/sh
# The installed shared libraries export no name that the installed headers do
# not declare: a class or function one layer shares with another inside a
# library stays hidden in it, so that no program comes to depend on it and the
# ABI check never freezes it. Of each exported symbol (its own name, or the
# class of a typeinfo, vtable or thunk), the name right under one of our
# namespaces is read (browser::NestedWait::run() gives NestedWait); a symbol in
# no namespace of ours, such as an instantiation of a standard template the
# compiler left visible, is exported by mistake too.
#   exported_names.sh <prefix>
set -eu
prefix=$1
libraries=$(find "$prefix" -name 'libnavorin_*.so.1')
[ -n "$libraries" ] || { echo "no shared library of ours under $prefix" >&2; exit 1; }
ours='^(browser|classlib|com|navorin)::'
failed=0
for lib in $libraries; do
    # Exported: global, weak or unique (nm's upper-case letters and "u").
    symbols=$(nm -DC --defined-only "$lib" | sed -n 's/^[0-9a-f]* \([A-Zu]\) //p' |
        sed -E 's/^((typeinfo name|typeinfo|vtable|VTT|construction vtable|guard variable) for |(non-)?virtual thunk to )//')
    strays=$(echo "$symbols" | grep -Ev "$ours" || true)
    if [ -n "$strays" ]; then
        echo "$(basename "$lib") exports names of no namespace of ours:" >&2
        echo "$strays" | sed 's/^/  /' >&2
        failed=1
    fi
    names=$(echo "$symbols" | sed -nE "s/${ours}([A-Za-z_][A-Za-z0-9_]*).*\$/\\2/p" | sort -u)
    for name in $names; do
        if ! grep -rqw -- "$name" "$prefix/include/navorin"; then
            echo "$(basename "$lib") exports $name, which no installed header declares" >&2
            failed=1
        fi
    done
    echo "$(basename "$lib"): $(echo "$symbols" | grep -c .) symbols exported, under $(echo "$names" | grep -c .) names"
done
exit "$failed"
