#!/bin/sh
# Runs the form-filling example offscreen on two local pages and checks what it
# printed and saved: the links of the result page, and the page itself.
#   run_example.sh <program> <work dir>
set -eu
program=$1
work=$2
cat >"$work/page.html" <<'HTML'
<!DOCTYPE html>
<html><head><title>Sign-up</title></head><body>
<form action="result.html" method="get">
  <input name="name"> <input name="city"> <button>Go</button>
</form>
</body></html>
HTML
cat >"$work/result.html" <<'HTML'
<!DOCTYPE html>
<html><body><p id="done">Thanks</p>
<a href="one.html">one</a> <a href="https://example.test/two">two</a>
</body></html>
HTML

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
fail() {
    echo "$program: $*" >&2
    exit 1
}
rm -f "$work/saved.html"
"$program" "file://$work/page.html" "Ada" "Zürich" "$work/saved.html" >"$work/links.txt" 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; fail "failed"; }
# Quiet by default: none of the engine's own diagnostics, only the library's line
# about the sandbox when run as root.
if grep -v -x "navorin: running as root, so Chromium's sandbox is off" "$work/stderr.txt" >&2; then
    fail "printed the lines above on stderr"
fi
grep -qx "file://$work/one.html" "$work/links.txt" || fail "did not list the first link"
grep -qx "https://example.test/two" "$work/links.txt" || fail "did not list the second link"
grep -q 'id="done"' "$work/saved.html" || fail "did not save the result page"
echo "$program: $(wc -l <"$work/links.txt") links, $(wc -c <"$work/saved.html") bytes saved"
# Asked for, the engine's diagnostics are there.
NAVORIN_ENGINE_DIAGNOSTICS=1 "$program" "file://$work/page.html" "Ada" "Zürich" "$work/saved.html" >/dev/null 2>"$work/stderr.txt" ||
    fail "failed with the engine's diagnostics on"
# (Qt 6.4 reports its GL set-up, Qt 6.8 its probes for a GPU; the offscreen
# start-up prints something of its own in either.)
grep -q -v -x "navorin: running as root, so Chromium's sandbox is off" "$work/stderr.txt" ||
    fail "NAVORIN_ENGINE_DIAGNOSTICS=1 did not show the engine's diagnostics"
