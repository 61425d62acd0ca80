#!/bin/sh
# Runs both programs of the admin example and checks what each read back from the
# site after saving the item, and that the item was gone after the delete. The face's
# program runs with no display and nothing set; TNavorin's with the offscreen platform.
#   run_form_site.sh <with_navorin> <with_session> <work dir>
set -eu
with_navorin=$1
with_session=$2
work=$3
mkdir -p "$work"
fail() {
    echo "run_form_site: $*" >&2
    exit 1
}
sandbox_line="navorin: .*Chromium's sandbox.*"
# The item as both programs read it back from its change page, every field as the
# site stored it, and the submit button the site was sent.
cat >"$work/expected.txt" <<'TEXT'
title: Hammer “Thor” ✓
count: 12
kind: food
added: 2026-03-05
notes: two
lines
in_stock: 1
size: m
button: _continue
TEXT
check() {
    name=$1
    expected_err=$2
    head -n 9 "$work/$name.out" | cmp -s - "$work/expected.txt" ||
        { cat "$work/$name.out" >&2; fail "$name did not read the item back as saved"; }
    grep -qx "0 items" "$work/$name.out" || { cat "$work/$name.out" >&2; fail "$name: the item was not deleted"; }
    left=$(grep -v -x -E "$sandbox_line" "$work/$name.err" || true)
    [ "$left" = "$expected_err" ] || { cat "$work/$name.err" >&2; fail "$name printed more on stderr than it should"; }
}
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    "$with_navorin" >"$work/with_navorin.out" 2>"$work/with_navorin.err" ||
    { cat "$work/with_navorin.err" >&2; fail "with_navorin failed"; }
check with_navorin ""
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QTWEBENGINE_CHROMIUM_FLAGS \
    "$with_session" >"$work/with_session.out" 2>"$work/with_session.err" ||
    { cat "$work/with_session.err" >&2; fail "with_session failed"; }
check with_session "navorin: no display (DISPLAY and WAYLAND_DISPLAY are unset) and no QT_QPA_PLATFORM, so the pages run offscreen"
echo "run_form_site: both programs did the job"
