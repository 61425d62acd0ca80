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
"$program" "file://$work/page.html" "Ada" "Zürich" "$work/saved.html" >"$work/links.txt" || fail "failed"
grep -qx "file://$work/one.html" "$work/links.txt" || fail "did not list the first link"
grep -qx "https://example.test/two" "$work/links.txt" || fail "did not list the second link"
grep -q 'id="done"' "$work/saved.html" || fail "did not save the result page"
echo "$program: $(wc -l <"$work/links.txt") links, $(wc -c <"$work/saved.html") bytes saved"
