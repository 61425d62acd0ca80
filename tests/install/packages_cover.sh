#!/bin/sh
# Checks that a configured (and perhaps built) CMake tree needs nothing of the
# system beyond what the given Debian packages bring: every file its configure
# read, every file its cache found and every header its build included, outside
# the tree and the folders named to skip, belongs to one of those packages, to
# what they depend on (Recommends left out, as tools/install-deps.sh leaves them)
# or to the packages every Debian root has (required and essential ones).
#   packages_cover.sh <build dir> <skipped folder|-> <package>...
# Names each package missing, with one of its files that was needed, and fails then.
set -eu
build=$1
skip=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files: those CMake's configure read (the rule that reruns it lists them), those
# its build lines name (the libraries it links), and the headers the build
# included, when it was built. What a find module looked for and found, but
# nothing uses, is no need.
tr ' ' '\n' <"$build/build.ninja" | sed -n 's/^\(-[A-Za-z]*\)\{0,1\}\(\/[^:;]*\)$/\2/p' >"$work/files"
(cd "$build" && ninja -t deps 2>/dev/null) | sed -n 's/^    \(\/.*\)$/\1/p' >>"$work/files"
realbuild=$(cd "$build" && pwd -P)
sort -u "$work/files" | while read -r file; do
    case "$file" in
    /usr/* | /lib* | /etc/*) ;;
    *) continue ;;
    esac
    [ -f "$file" ] || continue
    case "$file" in "$realbuild"/*) continue ;; esac
    if [ "$skip" != - ]; then
        case "$file" in "$skip"/*) continue ;; esac
    fi
    echo "$file"
done >"$work/system-files"

# Which package holds each: dpkg knows a file by the path it was unpacked to, which
# on a merged /usr may be the one without /usr, or the other way round.
owners() { xargs -r dpkg -S 2>/dev/null | sed -n 's/^\([^:, ]*\)[^ ]*: \(\/.*\)$/\1 \2/p'; }
owners <"$work/system-files" >"$work/owners"
awk '{ print $2 }' "$work/owners" | sort -u >"$work/owned"
sort -u "$work/system-files" | comm -23 - "$work/owned" | while read -r file; do
    for path in "${file#/usr}" "/usr$file"; do
        owner=$(echo "$path" | owners | awk '{ print $1; exit }')
        if [ -n "$owner" ]; then
            echo "$owner $file"
            break
        fi
    done
done >>"$work/owners"

# What the packages bring: themselves and their Depends and Pre-Depends, all the way
# down; every alternative counts. The root's own packages come with every root.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$@" 2>/dev/null | sed -n 's/^<\{0,1\}\([a-z0-9][a-z0-9.+-]*\)\(:[a-z0-9]*\)\{0,1\}>\{0,1\}$/\1/p' >"$work/brought"
dpkg-query -W -f '${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" { print $1 }' \
    >>"$work/brought"
sort -u "$work/brought" -o "$work/brought"

# One line for each package missing, with a file of it that was needed.
sort -k1,1 -u "$work/owners" | while read -r owner file; do
    grep -qx "$owner" "$work/brought" || echo "$owner is needed (for $file, among others) and none of $* brings it"
done >"$work/missing"
if [ -s "$work/missing" ]; then
    cat "$work/missing" >&2
    exit 1
fi
echo "$(wc -l <"$work/owners") files of the system, all in what $* bring"
