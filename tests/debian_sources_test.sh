#!/bin/bash
# tools/debian-sources.sh reads the mirror from apt sources of both formats.
#   debian_sources_test.sh <source dir> <work dir>
set -eu
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/sources.list.d"
fail() { echo "$*" >&2; exit 1; }

cat >"$work/sources.list" <<'LIST'
# deb http://commented.test/debian bookworm main
deb-src http://source-only.test/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://one-line.test/debian/ bookworm main contrib
deb http://one-line.test/debian bookworm-updates main
deb http://one-line-security.test/debian-security bookworm-security main
LIST
cat >"$work/sources.list.d/extra.sources" <<'SOURCES'
Types: deb deb-src
# a comment inside the stanza
URIs: http://deb822.test/debian http://deb822-second.test/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://disabled.test/debian
Suites: bookworm
Enabled: no
Components: main

Types: deb-src
URIs: http://deb822-source-only.test/debian
Suites: bookworm
Components: main
SOURCES
# A file apt does not read.
echo "deb http://not-read.test/debian bookworm main" >"$work/sources.list.d/old.list.disabled"

export NAVORIN_APT_DIR="$work"
# shellcheck source=tools/debian-sources.sh
. "$src/tools/debian-sources.sh"
mirrors=$(debian_mirrors | tr '\n' ' ')
[ "$mirrors" = "http://one-line.test/debian http://deb822.test/debian http://deb822-second.test/debian " ] ||
    fail "mirrors: $mirrors"
[ "$(debian_security_of http://one-line.test/debian)" = "http://one-line-security.test/debian-security" ] ||
    fail "security: $(debian_security_of http://one-line.test/debian)"
# Without a security source, the archive beside the mirror.
rm "$work/sources.list"
[ "$(debian_security_of http://deb822.test/debian)" = "http://deb822.test/debian-security" ] ||
    fail "derived security: $(debian_security_of http://deb822.test/debian)"
# No sources at all: no mirror, and no host of our own.
rm "$work/sources.list.d/extra.sources"
[ -z "$(debian_mirrors)" ] || fail "mirrors from no sources: $(debian_mirrors)"
echo "apt sources read in both formats"
