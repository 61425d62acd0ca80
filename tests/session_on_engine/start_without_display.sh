#!/bin/sh
# A program that starts a session with no display and nothing set runs offscreen
# and says so in one line; one that cannot start says why in one line and exits
# by itself, where Qt alone would abort (134) saying only that it found no display.
#   start_without_display.sh <session_start_probe> <work dir>
set -eu
probe=$1
work=$2
mkdir -p "$work"
fail() {
    echo "start_without_display: $*" >&2
    exit 1
}
# The library's line when the renderer runs without all of Chromium's sandbox (as
# root, or where no namespace can be made) is the only other line allowed.
sandbox_line="navorin: .*Chromium's sandbox.*"
# Runs the probe with env's arguments; its status goes to $status.
run() {
    status=0
    env "$@" "$probe" >"$work/out.txt" 2>"$work/err.txt" || status=$?
}
# Fails unless stderr is exactly the line given (the sandbox's aside).
only_line() {
    left=$(grep -v -x -E "$sandbox_line" "$work/err.txt" || true)
    [ "$left" = "$1" ] || { cat "$work/err.txt" >&2; fail "$2: stderr is not the one line \"$1\""; }
}
bare="-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QTWEBENGINE_CHROMIUM_FLAGS"

# shellcheck disable=SC2086
run $bare
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "no display: exited $status"; }
only_line "navorin: no display (DISPLAY and WAYLAND_DISPLAY are unset) and no QT_QPA_PLATFORM, so the pages run offscreen" \
    "no display"
[ "$(sed -n 1p "$work/out.txt")" = offscreen ] || fail "no display: the platform is $(sed -n 1p "$work/out.txt")"
[ "$(sed -n 2p "$work/out.txt")" = "Grüße from the probe" ] || fail "no display: the page shows $(sed -n 2p "$work/out.txt")"

# The platform the user named is the user's: nothing is chosen, nothing said.
# shellcheck disable=SC2086
run $bare QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "offscreen named: exited $status"; }
only_line "" "offscreen named"
[ "$(sed -n 2p "$work/out.txt")" = "Grüße from the probe" ] || fail "offscreen named: the page shows nothing"

# An X platform named with no X display to reach.
# shellcheck disable=SC2086
run $bare QT_QPA_PLATFORM=xcb
[ "$status" -eq 1 ] || { cat "$work/err.txt" >&2; fail "xcb without DISPLAY: exited $status, not 1"; }
only_line "navorin: cannot start: QT_QPA_PLATFORM=xcb asks for an X display, and DISPLAY is unset (unset QT_QPA_PLATFORM, or set it to offscreen, to run without one)" \
    "xcb without DISPLAY"

# A program whose own application object cannot hold the page's widget.
status=0
# shellcheck disable=SC2086
env $bare QT_QPA_PLATFORM=offscreen "$probe" core-app >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 1 ] || { cat "$work/err.txt" >&2; fail "QCoreApplication: exited $status, not 1"; }
only_line "navorin: cannot start: the program's application object is a QCoreApplication, and the page's widget needs a QApplication (make one, or let the session make it)" \
    "QCoreApplication"
# A program that prepared the process and made its own QApplication: the session
# takes both as they are and says nothing.
status=0
# shellcheck disable=SC2086
env $bare QT_QPA_PLATFORM=offscreen "$probe" prepared-app >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "prepared QApplication: exited $status"; }
only_line "" "prepared QApplication"
[ "$(sed -n 2p "$work/out.txt")" = "Grüße from the probe" ] || fail "prepared QApplication: the page shows nothing"

# One that made its QApplication first still runs, and is told how to start.
status=0
# shellcheck disable=SC2086
env $bare QT_QPA_PLATFORM=offscreen "$probe" app >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "unprepared QApplication: exited $status"; }
grep -qxF "navorin: the program made its QApplication before the engine's set-up, which the engine wants first (call browser::PrepareWebEngineProcess() before it, or let the session make it)" \
    "$work/err.txt" || { cat "$work/err.txt" >&2; fail "unprepared QApplication: the session did not say how to start"; }
[ "$(sed -n 2p "$work/out.txt")" = "Grüße from the probe" ] || fail "unprepared QApplication: the page shows nothing"
echo "start_without_display: 6 start-ups as expected"
