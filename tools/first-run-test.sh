#!/bin/bash
# Runs the README's two commands as a new user runs them: in a fresh Debian root
# (debootstrap minbase with sudo, nothing of the project installed), as root and
# as a normal user who has sudo, on a clean export of the current commit.
#   tools/first-run-test.sh [--suite bookworm|trixie]... [--as root|user]...
#                           [--command tests|consume|demo]... [--budget SECONDS]
# Each option may be given more than once; without it, every value is run
# (2 suites x 2 users x 3 commands), the normal user's cases first. The bare root of each suite is kept in
# NAVORIN_FIRST_RUN_CACHE (/var/cache/navorin/first-run by default), with the
# packages apt downloads, so that a later run costs only the installs, the build
# and the tests; every case starts from a fresh copy of the bare root.
# "tests" runs tools/run-tests.sh; "consume" installs the Debian packages that
# the suite's last tests case made (libnavorin-core1, libnavorin-webengine1 and
# libnavorin-dev, with what they depend on and a compiler, nothing else) and
# builds and runs the example on them through CMake and through pkg-config;
# "demo" runs tools/run-demo.sh with no display and passes when the window is
# still up under Xvfb 20 s after it started.
# With --budget, a case that would end more than SECONDS after the start (by the
# longest case of its command so far) is skipped, saying so in one line.
# The mirror and apt proxy are the machine's own (tools/debian-sources.sh).
# Needs root, a reachable mirror and mount namespaces; without one of them it
# says so in one line and exits 0.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
cache=${NAVORIN_FIRST_RUN_CACHE:-/var/cache/navorin/first-run}
say() { echo "first-run-test: $*"; }
# shellcheck source=tools/debian-sources.sh
. "$src/tools/debian-sources.sh"
user=newuser

# Inside a case's own namespaces: the mounts, then the command as its user.
if [ "${1:-}" = --inside ]; then
    root=$2 archives=$3 as=$4 command=$5
    mount_root_devices "$root"
    mount_in --bind "$archives" "$root/var/cache/apt/archives"
    proxies=()
    [ -z "${http_proxy:-}" ] || proxies+=("http_proxy=$http_proxy")
    [ -z "${https_proxy:-}" ] || proxies+=("https_proxy=$https_proxy")
    if [ "$as" = root ]; then
        run_as=(env -i HOME=/root USER=root)
        home=/root
    else
        run_as=(setpriv "--reuid=$user" "--regid=$user" --init-groups env -i HOME="/home/$user" USER="$user")
        home=/home/$user
    fi
    # No display, as on a server, and no locale set up, as on a new machine; nproc
    # (and so the build) kept to a share of the machine.
    status=0
    chroot "$root" "${run_as[@]}" "${proxies[@]}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
        OMP_NUM_THREADS="${NAVORIN_FIRST_RUN_JOBS:-6}" \
        /bin/bash -c 'cd "$1/navorin" && exec "$2"' first-run "$home" "/usr/local/lib/first-run/$command" ||
        status=$?
    exit "$status"
fi

suites=() users=() commands=() budget=""
while [ "$#" -gt 0 ]; do
    case "$1" in
    --suite) suites+=("$2") ;;
    --as) users+=("$2") ;;
    --command) commands+=("$2") ;;
    --budget) budget=$2 ;;
    *)
        echo "usage: $0 [--suite bookworm|trixie]... [--as root|user]... [--command tests|consume|demo]..." \
            "[--budget SECONDS]" >&2
        exit 2
        ;;
    esac
    shift 2
done
[ "${#suites[@]}" -gt 0 ] || suites=(trixie bookworm)
[ "${#users[@]}" -gt 0 ] || users=(user root)
[ "${#commands[@]}" -gt 0 ] || commands=(tests consume demo)

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root (debootstrap, mounts and chroot)."
    exit 0
fi
if ! why=$(unshare --pid --mount --fork --kill-child --mount-proc=/proc true 2>&1); then
    say "skipped: cannot make mount and PID namespaces of its own here (${why%%$'\n'*})."
    exit 0
fi
if ! command -v debootstrap >/dev/null 2>&1; then
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends debootstrap; } >/dev/null 2>&1; then
        say "skipped: debootstrap is not installed and cannot be installed."
        exit 0
    fi
fi
debian_proxy_env

kill_isolated_on_exit

mkdir -p "$cache"
exec 9>"$cache/lock"
if ! flock -n 9; then
    say "refusing to go on: another run is using $cache."
    exit 1
fi

# The bare root of a suite: what a new machine has, with sudo for its user.
bare_root() {
    local suite=$1
    local base="$cache/$suite-bare" mirror
    [ -e "$base/.navorin-bare-ready" ] && return 0
    if ! mirror=$(debian_serving_mirror "$suite"); then
        say "skipped: no Debian mirror of the apt sources (or NAVORIN_DEBIAN_MIRROR) serves $suite."
        return 1
    fi
    say "making the bare $suite root in $base"
    rm -rf "$base.partial"
    run_isolated 3600 /proc debootstrap --variant=minbase --include=ca-certificates,sudo \
        "$suite" "$base.partial" "$mirror" >"$cache/$suite-debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/$suite-debootstrap.log" >&2; return 2; }
    cat >"$base.partial/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $(debian_security_of "$mirror") $suite-security main
EOF
    debian_apt_proxy_conf >"$base.partial/etc/apt/apt.conf.d/01proxy"
    chroot "$base.partial" useradd --create-home --shell /bin/bash "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$base.partial/etc/sudoers.d/$user"
    chmod 0440 "$base.partial/etc/sudoers.d/$user"
    touch "$base.partial/.navorin-bare-ready"
    rm -rf "$base"
    mv "$base.partial" "$base"
}

# The commands as the README gives them, and for the demo the proof that its
# window came up and stayed up.
write_commands() {
    local dir=$1/usr/local/lib/first-run
    mkdir -p "$dir"
    cat >"$dir/tests" <<'EOF'
#!/bin/sh
exec tools/run-tests.sh
EOF
    # The packages as a program's developer installs them, with a compiler and CMake.
    cat >"$dir/consume" <<'EOF'
#!/bin/bash
set -eu
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "$HOME"/debs/libnavorin-core1_*.deb "$HOME"/debs/libnavorin-webengine1_*.deb "$HOME"/debs/libnavorin-dev_*.deb \
    build-essential cmake ninja-build
mkdir -p /tmp/consume/cmake /tmp/consume/pc
cmake -S examples/form_filler -B /tmp/consume/example -G Ninja
cmake --build /tmp/consume/example
# shellcheck disable=SC2046
g++ -std=c++20 examples/form_filler/main.cpp -o /tmp/consume/form_filler_pc $(pkg-config --cflags --libs navorin)
tests/install/run_example.sh /tmp/consume/example/form_filler /tmp/consume/cmake
tests/install/run_example.sh /tmp/consume/form_filler_pc /tmp/consume/pc
echo "the example was built on the installed packages, through CMake and pkg-config, and did its work"
EOF
    cat >"$dir/demo" <<'EOF'
#!/bin/bash
unset DISPLAY WAYLAND_DISPLAY
window_up() {
    local comm
    for comm in /proc/[0-9]*/comm; do [ "$(cat "$comm" 2>/dev/null)" = navorin-demo ] && return 0; done
    return 1
}
tools/run-demo.sh >/tmp/run-demo.log 2>&1 &
demo=$!
while kill -0 "$demo" 2>/dev/null && ! window_up; do sleep 2; done
sleep 20
cat /tmp/run-demo.log
if ! kill -0 "$demo" 2>/dev/null || ! window_up; then
    echo "the demo's window did not stay up"
    exit 1
fi
grep -q "runs under Xvfb" /tmp/run-demo.log || { echo "run-demo did not say it uses Xvfb"; exit 1; }
kill "$demo"
echo "the demo's window was up under Xvfb"
EOF
    chmod 755 "$dir/tests" "$dir/consume" "$dir/demo"
}

now() { date +%s; }
start=$(now)
failed=0
summary=()
for suite in "${suites[@]}"; do
    t0=$(now)
    status=0
    bare_root "$suite" || status=$?
    [ "$status" -ne 1 ] || exit 0
    [ "$status" -eq 0 ] || exit "$status"
    say "$suite: bare root ready in $(($(now) - t0)) s"
    rm -rf "$cache/$suite-debs"
done
declare -A longest
for as in "${users[@]}"; do
    for suite in "${suites[@]}"; do
        for command in "${commands[@]}"; do
            left=$((start + ${budget:-0} - $(now)))
            if [ -n "$budget" ] && [ -n "${longest[$command]:-}" ] && [ "${longest[$command]}" -gt "$left" ]; then
                [ "$left" -ge 0 ] || left=0
                summary+=("skipped $suite as $as: $command (about ${longest[$command]} s, $left s left of $budget)")
                say "${summary[-1]}"
                continue
            fi
            debs="$cache/$suite-debs"
            if [ "$command" = consume ] && ! ls "$debs"/libnavorin-dev_*.deb >/dev/null 2>&1; then
                summary+=("skipped $suite as $as: consume (no tests case of $suite made the packages in this run)")
                say "${summary[-1]}"
                continue
            fi
            case_root="$cache/$suite-case"
            archives="$cache/$suite-archives"
            mkdir -p "$archives/partial"
            rm -rf "$case_root"
            cp -a "$cache/$suite-bare" "$case_root"
            if [ "$as" = root ]; then home="$case_root/root"; else home="$case_root/home/$user"; fi
            mkdir -p "$home/navorin"
            if git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
                git -C "$src" archive HEAD | tar -x -C "$home/navorin"
            else
                tar -C "$src" --exclude=./build -c . | tar -x -C "$home/navorin"
            fi
            [ "$command" != consume ] || cp -r "$debs" "$home/debs"
            [ "$as" = root ] || chroot "$case_root" chown -R "$user:$user" "/home/$user"
            cp -L /etc/resolv.conf "$case_root/etc/resolv.conf"
            write_commands "$case_root"
            log="$cache/$suite-$as-$command.log"
            say "$suite, as $as: $command (log: $log)"
            t1=$(now)
            status=0
            run_isolated 5400 "$case_root/proc" "$src/tools/first-run-test.sh" --inside \
                "$case_root" "$archives" "$as" "$command" >"$log" 2>&1 || status=$?
            took=$(($(now) - t1))
            [ "$took" -le "${longest[$command]:-0}" ] || longest[$command]=$took
            if [ "$status" -eq 0 ]; then
                summary+=("passed  $suite as $as: $command ($took s)")
                if [ "$command" = tests ]; then
                    # The packages the tests made, for the consume cases of this suite.
                    rm -rf "$debs"
                    mkdir -p "$debs"
                    cp "$home"/navorin/build/ci/tests/install/package-work/packages/*.deb "$debs/"
                fi
            else
                summary+=("FAILED  $suite as $as: $command ($took s, exit status $status; $log)")
                tail -n 30 "$log" >&2
                failed=1
            fi
        done
    done
done
for line in "${summary[@]}"; do say "$line"; done
exit "$failed"
