#!/bin/sh
# tools/abi.sh's verdict on real libraries, as this machine's compiler and abidw
# make them: a library built twice from a small public header, once as released
# and once changed. A class grown, a member function's parameter changed or a
# function removed is a break, an added function an addition, a rebuild the same;
# abidiff words its reports differently from release to release, and calls only a
# removed symbol incompatible, so the verdict is checked here, not assumed.
#   abi_verdicts.sh <source dir> <work dir>
set -eu
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cxx=${CXX:-c++}

# One version of the library: the released header, with the change's lines in.
build() {  # <name> <extra member> <extra declaration> <parameter type> <keep g: 1|0>
    dir="$work/$1"
    mkdir -p "$dir/include"
    cat >"$dir/include/api.h" <<HEADER
#pragma once
#define API __attribute__((visibility("default")))
class API Widget {
public:
    Widget();
    int size() const;
    void resize($4 by);
private:
    int size_;
    $2
};
API int g();
$3
HEADER
    cat >"$dir/api.cpp" <<SOURCE
#include "api.h"
Widget::Widget() : size_(0) {}
int Widget::size() const { return size_; }
void Widget::resize($4 by) { size_ += static_cast<int>(by); }
$([ "$5" = 1 ] && echo 'int g() { return 1; }')
$(echo "$3" | grep -q 'h()' && echo 'int h() { return 2; }')
SOURCE
    "$cxx" -std=c++20 -g -O2 -fPIC -shared -fvisibility=hidden -I"$dir/include" -o "$dir/libapi.so" "$dir/api.cpp"
    "$src/tools/abi.sh" describe "$dir/libapi.so" "$dir/include" "$dir/api.abi"
}

build released "" "" int 1
failed=0
while IFS='|' read -r name member declaration parameter keep expected; do
    build "$name" "$member" "$declaration" "$parameter" "$keep"
    got=$("$src/tools/abi.sh" compare "$work/released/api.abi" "$work/$name/api.abi" | head -n 1) || true
    if [ "$got" = "$expected" ]; then
        echo "$name: $got"
    else
        echo "$name: the verdict is $got, not $expected:" >&2
        "$src/tools/abi.sh" compare "$work/released/api.abi" "$work/$name/api.abi" >&2 || true
        failed=1
    fi
done <<CASES
rebuilt|||int|1|same
grown|int extra_;||int|1|break
parameter-changed|||long|1|break
removed|||int|0|break
added||API int h();|int|1|addition
CASES
exit "$failed"
