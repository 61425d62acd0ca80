# shellcheck shell=bash
# Sourced by tools/debian-root.sh: the machine's own Debian mirror and apt proxy,
# read from its apt configuration, so that no host is named here.
# (NAVORIN_APT_DIR reads another apt folder than /etc/apt, for the tests.)
#   debian_mirrors        the URIs of the machine's "deb" sources for Debian's main
#                         archive, one a line, in the order apt reads them
#   debian_security_of M  the security archive beside mirror M (from the sources
#                         when they name one, else M's sibling debian-security)
#   debian_proxy_env      exports http_proxy/https_proxy from apt's Acquire::*::Proxy
#   debian_apt_proxy_conf the same settings as an apt.conf snippet, for a new root
#   debian_serving_mirror S  the first of those mirrors (or NAVORIN_DEBIAN_MIRROR's)
#                         that serves suite S; empty and status 1 when none does

# Every "deb" source as "URI SUITE" lines, from one-line .list files and deb822
# .sources files alike; disabled entries (Enabled: no) and deb-src are left out.
debian_source_lines() {
    local dir=${NAVORIN_APT_DIR:-/etc/apt} f
    for f in "$dir/sources.list" "$dir"/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # deb [options] URI SUITE COMPONENTS...
        sed -e 's/#.*//' "$f" | awk '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
            if (i + 1 <= NF) print $i, $(i + 1)
        }'
    done
    for f in "$dir"/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Stanzas of "Field: value" lines, separated by blank lines; a comment
        # line inside a stanza does not end it.
        sed -e '/^[[:space:]]*#/d' -e 's/#.*//' "$f" | awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no")
                    for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print uris[u], suites[s]
                types = ""; enabled = ""; nu = 0; ns = 0
            }
            /^[[:space:]]*$/ { flush(); next }
            {
                field = tolower($1)
                sub(/^[^:]*:[[:space:]]*/, "")
                if (field == "types:") types = $0
                else if (field == "enabled:") enabled = $0
                else if (field == "uris:") nu = split($0, uris, /[[:space:]]+/)
                else if (field == "suites:") ns = split($0, suites, /[[:space:]]+/)
            }
            END { flush() }'
    done
}

debian_mirrors() {
    debian_source_lines | awk '$2 !~ /-(security|updates|backports|proposed-updates)$/ && $2 !~ /\// &&
                               $1 ~ /^(https?|ftp|file):/ && $1 !~ /security/ { sub(/\/+$/, "", $1); print $1 }' |
        awk '!seen[$0]++'
}

debian_security_of() {
    local named
    named=$(debian_source_lines | awk '$2 ~ /-security$/ { sub(/\/+$/, "", $1); print $1; exit }')
    if [ -n "$named" ]; then echo "$named"; else echo "${1%/debian}/debian-security"; fi
}

debian_proxy_env() {
    local http https
    http=$(apt-config dump 2>/dev/null | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' | head -n1)
    https=$(apt-config dump 2>/dev/null | sed -n 's/^Acquire::https::Proxy "\(.*\)";$/\1/p' | head -n1)
    if [ -n "$http" ] && [ "$http" != DIRECT ]; then export http_proxy="$http"; fi
    if [ -n "$https" ] && [ "$https" != DIRECT ]; then export https_proxy="$https"; fi
    return 0
}

debian_apt_proxy_conf() {
    apt-config dump 2>/dev/null | grep -E '^Acquire::https?::Proxy' || true
}

debian_serving_mirror() {
    local suite=$1 candidate
    for candidate in ${NAVORIN_DEBIAN_MIRROR:-$(debian_mirrors)}; do
        if wget -q -T 20 -t 2 -O /dev/null "$candidate/dists/$suite/Release"; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
