#!/bin/sh
# Runs the form-filling example offscreen on two local pages and checks what it
# printed and saved: the links of the result page, and the page itself.
#   run_example.sh <program> <work dir>
set -eu
program=$1
work=$2
cat >"$work/page.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sign-up</title></head><body>
<form action="result.html" method="get">
  <input name="name"> <input name="city"> <button>Go</button>
</form>
</body></html>
HTML
cat >"$work/result.html" <<'HTML'
<!DOCTYPE html>
<html><body><p id="done">Thanks</p><p id="city"></p>
<a href="one.html">one</a> <a href="https://example.test/two">two</a>
<script>document.getElementById('city').textContent = new URLSearchParams(location.search).get('city');</script>
</body></html>
HTML

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
fail() {
    echo "$program: $*" >&2
    exit 1
}
# The library's one line when the renderer runs without all of Chromium's sandbox:
# as root, or where no process may make the namespaces it needs (a chroot).
sandbox_line="navorin: .*Chromium's sandbox.*"
# Runs it with the environment given; what it printed on stderr is in stderr.txt.
run() {
    rm -f "$work/saved.html"
    env "$@" "$program" "file://$work/page.html" "Ada" "Zürich" "$work/saved.html" >"$work/links.txt" \
        2>"$work/stderr.txt" || { cat "$work/stderr.txt" >&2; fail "failed (with $*)"; }
    grep -qx "file://$work/one.html" "$work/links.txt" || fail "did not list the first link (with $*)"
    grep -qx "https://example.test/two" "$work/links.txt" || fail "did not list the second link (with $*)"
    grep -q 'id="done"' "$work/saved.html" || fail "did not save the result page (with $*)"
    # The city went from the command line through the form and came back, UTF-8 all the way.
    grep -q '<p id="city">Zürich</p>' "$work/saved.html" || fail "did not save the city as given (with $*)"
}
# Quiet by default: none of the engine's own diagnostics, only the library's line
# about the sandbox where it is not wholly on. So in the C locale of a machine where no
# locale was set up: the library takes C.UTF-8 for the character encoding there,
# as Qt would, without Qt's warning.
for locale in "LC_ALL=C.UTF-8" "-u LC_ALL -u LC_CTYPE -u LANG" "-u LC_ALL LC_CTYPE=POSIX LANG=C.UTF-8"; do
    # shellcheck disable=SC2086
    run $locale
    if grep -v -x -E "$sandbox_line" "$work/stderr.txt" >&2; then
        fail "printed the lines above on stderr (with $locale)"
    fi
done
echo "$program: $(wc -l <"$work/links.txt") links, $(wc -c <"$work/saved.html") bytes saved"
# A locale forced with LC_ALL=C is the user's to keep: it works all the same, and
# all it prints beyond that line is Qt's own notice of the encoding it took (Qt 6.8),
# from the program and from the engine's processes, whose lines may interleave.
run LC_ALL=C
# What is left once the lines of that notice are taken out, wherever another
# process's line cut into them (spaces aside).
left=$(SANDBOX_LINE=$sandbox_line perl -0ne '
    my $text = s/^$ENV{SANDBOX_LINE}\n//mgr =~ s/\s//gr;
    my @notice = map { s/\s//gr } (
        q{Detected locale "C" with character encoding "ANSI_X3.4-1968", which is not UTF-8.},
        q{Qt depends on a UTF-8 locale, and has switched to "C.UTF-8" instead.},
        q{If this causes problems, reconfigure your locale. See the locale(1) manual},
        q{for more information.});
    1 while grep { $text =~ s/\Q$_\E// } @notice;
    print $text' "$work/stderr.txt")
if [ -n "$left" ]; then
    cat "$work/stderr.txt" >&2
    fail "printed more than Qt's notice on stderr in the C locale"
fi
