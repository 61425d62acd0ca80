#!/bin/bash
# Runs the test command (tools/run-tests.sh ci) inside a Debian 13 root made by
# debootstrap, on a clean export of the current commit.
# The root is kept in NAVORIN_DEBIAN13_ROOT (/var/cache/navorin/debian13-root by
# default) and refreshed with apt-get on later runs, so that a second run costs
# only the build and the tests.
# The Debian mirror and apt proxy are the machine's own (tools/debian-sources.sh).
# Needs root, a reachable mirror and the right to make mount namespaces; without
# one of them it says so in one line and exits 0.
# With --abi-update it builds and, in place of the tests, writes Debian 13's ABI
# baseline (tools/abi.sh update) into this tree's abi/.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
root=${NAVORIN_DEBIAN13_ROOT:-/var/cache/navorin/debian13-root}
suite=trixie
say() { echo "debian13-test: $*"; }
# shellcheck source=tools/debian-sources.sh
. "$src/tools/debian-sources.sh"

# The part that runs inside a run's own namespaces (see run_isolated): the mounts
# Chromium and apt need, taken down again on every way out.
if [ "${1:-}" = --inside ]; then
    root=$2
    mount_root_devices "$root"
    status=0
    # The environment of a login on a new machine: no locale set up, nothing of
    # the caller's.
    chroot "$root" /usr/bin/env -i \
        HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -c "$3" || status=$?
    exit "$status"
fi

abi_update=0
[ "${1:-}" = --abi-update ] && abi_update=1

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root (debootstrap, mounts and chroot)."
    exit 0
fi

if ! command -v debootstrap >/dev/null 2>&1; then
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends debootstrap; } >/dev/null 2>&1; then
        say "skipped: debootstrap is not installed and cannot be installed."
        exit 0
    fi
fi
# The mounts must stay in a namespace of their own. In a chroot (whose root is no
# mount point) or a container without the right to make namespaces, they cannot.
if ! why=$(unshare --pid --mount --fork --kill-child --mount-proc=/proc true 2>&1); then
    say "skipped: cannot make mount and PID namespaces of its own here (${why%%$'\n'*})."
    exit 0
fi

# The machine's own mirror and proxy; NAVORIN_DEBIAN_MIRROR chooses another.
debian_proxy_env
if ! mirror=$(debian_serving_mirror "$suite"); then
    say "skipped: no Debian mirror of the apt sources (or NAVORIN_DEBIAN_MIRROR) serves $suite."
    exit 0
fi
security=$(debian_security_of "$mirror")

# Every child runs in its own PID and mount namespaces: when it ends, or is
# killed, nothing it started stays behind and nothing it mounted stays mounted.
kill_isolated_on_exit

# One run at a time on a root: two would build in the same tree, and their mounts,
# each in a namespace of its own, are not seen by the check below.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
if ! flock -n 9; then
    say "refusing to go on: another run is using $root."
    exit 1
fi

if grep -q " ${root}[/ ]" /proc/self/mountinfo || grep -q " ${root}.partial[/ ]" /proc/self/mountinfo; then
    say "refusing to go on: something is mounted inside $root."
    exit 1
fi

now() { date +%s; }
declare -A took
t0=$(now)
if [ ! -e "$root/.navorin-root-ready" ]; then
    say "making the Debian 13 root in $root"
    mkdir -p "$(dirname "$root")"
    rm -rf "$root.partial"
    run_isolated 3600 /proc \
        debootstrap --variant=minbase --include=ca-certificates "$suite" "$root.partial" "$mirror"
    cat >"$root.partial/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
    debian_apt_proxy_conf >"$root.partial/etc/apt/apt.conf.d/01proxy"
    touch "$root.partial/.navorin-root-ready"
    rm -rf "$root"
    mv "$root.partial" "$root"
fi
t1=$(now)
took[debootstrap]=$((t1 - t0))

cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# A clean copy of the commit, never the host's tree or its build directories.
work=/srv/navorin
rm -rf "${root:?}$work" "$root/tmp"
mkdir -p "$root$work" "$root/tmp"
chmod 1777 "$root/tmp"
if git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    git -C "$src" archive HEAD | tar -x -C "$root$work"
    say "testing commit $(git -C "$src" rev-parse --short HEAD)"
else
    tar -C "$src" --exclude=./build -c . | tar -x -C "$root$work"
    say "testing the working files of $src"
fi

in_root() {
    run_isolated "$1" "$root/proc" "$src/tools/debian13-test.sh" --inside "$root" "$2"
}

status=0
in_root 3600 "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -y -qq dist-upgrade && $work/tools/install-deps.sh" ||
    status=$?
t2=$(now)
took[packages]=$((t2 - t1))
if [ "$status" -eq 0 ] && [ "$abi_update" -eq 1 ]; then
    # What is left in the export's abi/ afterwards is the one baseline made there.
    rm -rf "${root:?}$work/abi"
    in_root 5400 "cd $work && cmake --preset ci >/dev/null && cmake --build --preset ci --parallel \$(nproc) &&
                  tools/abi.sh update build/ci" || status=$?
    if [ "$status" -eq 0 ]; then
        for made in "$root$work"/abi/*/; do
            rm -rf "$src/abi/$(basename "$made")"
            cp -r "$made" "$src/abi/"
        done
        say "copied into $src/abi/: $(cd "$root$work/abi" && echo */)"
    fi
elif [ "$status" -eq 0 ]; then
    in_root 5400 "cd $work && tools/run-tests.sh ci" || status=$?
fi
t3=$(now)
took[build+tests]=$((t3 - t2))

say "debootstrap ${took[debootstrap]} s, packages ${took[packages]} s, build+tests ${took[build+tests]} s"
if [ "$status" -ne 0 ]; then
    say "FAILED (exit status $status)"
else
    say "passed on Debian $(cat "$root/etc/debian_version")"
fi
exit "$status"
