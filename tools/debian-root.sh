#!/bin/bash
# Jobs in Debian roots made by debootstrap, on a clean export of the current commit:
#   tools/debian-root.sh first-run [--suite trixie|bookworm]... [--as user|root]...
#                                  [--command tests|consume|demo]... [--budget SECONDS]
#   tools/debian-root.sh tests|abi-update|traces [--suite trixie|bookworm]
# first-run  the README's two commands as a new user runs them: every case in a
#            fresh copy of the suite's bare root (minbase and sudo, nothing of the
#            project), as root or as a normal user who has sudo. Each option may be
#            given more than once; without it every value is run (2 suites x 2 users
#            x 3 commands), the normal user's cases first. "tests" runs
#            tools/run-tests.sh; "consume" installs the Debian packages that the
#            suite's last tests case made (libnavorin-core1, libnavorin-webengine1
#            and libnavorin-dev, with what they depend on and a compiler, nothing
#            else) and builds and runs the example on them through CMake and
#            through pkg-config; "demo" runs
#            tools/run-demo.sh with no display and passes when the window is still up
#            under Xvfb 20 s after it started. With --budget, a case that would end
#            more than SECONDS after the start (by the longest case of its command so
#            far) is skipped, saying so in one line.
# tests      the test command (tools/run-tests.sh ci) as root in the suite's kept
#            root (Debian 13 by default), refreshed with apt-get first.
# abi-update builds there and, in place of the tests, writes the suite's ABI
#            baseline (tools/abi.sh update) into this tree's abi/.
# traces     builds there, records the navigation traces again
#            (tools/record-navigation-traces.py) into this tree's
#            tests/navigation_replay/traces/qt<its Qt version>/ and runs each unit
#            program whole, the replay of what it recorded among them.
# Every root is in NAVORIN_ROOT_CACHE (/var/cache/navorin/roots by default):
#   <suite>-bare      what a new machine has, made once
#   <suite>-archives  the packages apt fetched in the first-run cases
#   <suite>-case      the first-run case's root, a fresh copy of the bare one
#   <suite>-debs      the packages the suite's last tests case made
#   <suite>-kept      the bare root with the test command's packages, kept between
#                     jobs, so that a second one costs only the build and its work
# nproc (and so the build) is NAVORIN_ROOT_JOBS (6 by default) in every root. The
# mirror and apt proxy are the machine's own (tools/debian-sources.sh). Needs root,
# a reachable mirror and mount namespaces; without one of them it says so in one
# line and exits 0.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
cache=${NAVORIN_ROOT_CACHE:-/var/cache/navorin/roots}
user=newuser
job=${1:-}
say() { echo "debian-root $job: $*"; }
# shellcheck source=tools/debian-sources.sh
. "$src/tools/debian-sources.sh"

# Every child runs in PID and mount namespaces of its own (the /proc of its PID
# namespace at PROC-DIR), bounded by SECONDS: when it ends, or is killed, nothing
# it started stays behind and nothing it mounted stays mounted. After
# kill_isolated_on_exit, this script's exit or a signal kills it.
isolated_child=""
isolated_cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ -n "$isolated_child" ] && kill -0 "$isolated_child" 2>/dev/null; then
        kill -KILL "$isolated_child" 2>/dev/null || true
        wait "$isolated_child" 2>/dev/null || true
    fi
    exit "$status"
}
kill_isolated_on_exit() {
    trap isolated_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
}
run_isolated() {
    local limit=$1 proc=$2
    shift 2
    unshare --pid --mount --fork --kill-child --mount-proc="$proc" \
        timeout --kill-after=30 "$limit" "$@" &
    isolated_child=$!
    local status=0
    wait "$isolated_child" || status=$?
    isolated_child=""
    return "$status"
}

# Inside run_isolated: the mounts Chromium and apt need, taken down on every way out.
mount_in() {
    mount "$@"
    mounted+=("${@: -1}")
}
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
}

# A command in a root, in its own namespaces: bash in the tree's folder as root
# or as the user, with the environment of a login on a new machine (no display,
# no locale set up, nothing of the caller's).
if [ "$job" = --inside ]; then
    root=$2 archives=$3 as=$4 tree=$5 command=$6
    mounted=()
    trap unmount_all EXIT
    trap 'exit 143' TERM INT HUP
    mount_in --bind /dev "$root/dev"
    mount_in --bind /dev/pts "$root/dev/pts"
    mount_in -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    [ -z "$archives" ] || mount_in --bind "$archives" "$root/var/cache/apt/archives"
    if [ "$as" = root ]; then
        run_as=() name=root home=/root
    else
        run_as=(setpriv "--reuid=$user" "--regid=$user" --init-groups) name=$user home=/home/$user
    fi
    login=(HOME="$home" USER="$name" LOGNAME="$name" SHELL=/bin/bash TERM=dumb
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        OMP_NUM_THREADS="${NAVORIN_ROOT_JOBS:-6}")
    [ -z "${http_proxy:-}" ] || login+=("http_proxy=$http_proxy")
    [ -z "${https_proxy:-}" ] || login+=("https_proxy=$https_proxy")
    status=0
    # shellcheck disable=SC2016
    chroot "$root" "${run_as[@]}" /usr/bin/env -i "${login[@]}" \
        /bin/bash -c 'cd "$1" && eval "$2"' in-root "$tree" "$command" || status=$?
    exit "$status"
fi

usage() {
    echo "usage: $0 first-run [--suite trixie|bookworm]... [--as user|root]... [--command tests|consume|demo]..." \
        "[--budget SECONDS]" >&2
    echo "       $0 tests|abi-update|traces [--suite trixie|bookworm]" >&2
    exit 2
}
case "$job" in
first-run | tests | abi-update | traces) shift ;;
*) usage ;;
esac
suites=() users=() commands=() budget=""
while [ "$#" -gt 0 ]; do
    case "$job $1" in
    *" --suite") suites+=("${2:-}") ;;
    "first-run --as") if [[ ${2:-} =~ ^(user|root)$ ]]; then users+=("$2"); else usage; fi ;;
    "first-run --command") if [[ ${2:-} =~ ^(tests|consume|demo)$ ]]; then commands+=("$2"); else usage; fi ;;
    "first-run --budget") budget=${2:-} ;;
    *) usage ;;
    esac
    shift 2 || usage
done
[ "${#users[@]}" -gt 0 ] || users=(user root)
[ "${#commands[@]}" -gt 0 ] || commands=(tests consume demo)
if [ "${#suites[@]}" -eq 0 ]; then
    if [ "$job" = first-run ]; then suites=(trixie bookworm); else suites=(trixie); fi
fi
[ "$job" = first-run ] || [ "${#suites[@]}" -eq 1 ] || usage

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root (debootstrap, mounts and chroot)."
    exit 0
fi
# The mounts must stay in a namespace of their own. In a chroot (whose root is no
# mount point) or a container without the right to make namespaces, they cannot.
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
# The machine's own mirror and proxy; NAVORIN_DEBIAN_MIRROR chooses another.
debian_proxy_env
declare -A serving
for suite in "${suites[@]}"; do
    if ! serving[$suite]=$(debian_serving_mirror "$suite"); then
        say "skipped: no Debian mirror of the apt sources (or NAVORIN_DEBIAN_MIRROR) serves $suite."
        exit 0
    fi
done

kill_isolated_on_exit
mkdir -p "$cache"

# One job at a time on a root: two would build in the same tree, and their
# mounts, each in a namespace of its own, are not seen by refuse_mounted.
lock() {
    exec 9>"$cache/$1.lock"
    if ! flock -n 9; then
        say "refusing to go on: another run is using $cache/$1."
        exit 1
    fi
}
# A root is only ever removed with nothing mounted inside it.
refuse_mounted() {
    local dir
    for dir in "$@"; do
        if awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo
        then
            say "refusing to go on: something is mounted inside $dir."
            exit 1
        fi
    done
}

# The bare root of a suite: what a new machine has, with sudo for its user.
bare_root() {
    local suite=$1
    local base="$cache/$suite-bare" mirror=${serving[$1]}
    [ -e "$base/.navorin-bare-ready" ] && return 0
    # Another job may be making it: wait for that one rather than make it twice.
    exec 8>"$base.lock"
    flock 8
    if [ ! -e "$base/.navorin-bare-ready" ]; then
        say "making the bare $suite root in $base"
        refuse_mounted "$base.partial"
        rm -rf "$base.partial"
        run_isolated 3600 /proc debootstrap --variant=minbase --include=ca-certificates,sudo \
            "$suite" "$base.partial" "$mirror" >"$cache/$suite-debootstrap.log" 2>&1 ||
            { tail -n 20 "$cache/$suite-debootstrap.log" >&2; return 1; }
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
    fi
    exec 8>&-
}

# export_into ROOT TREE AS: a clean copy of the commit, never the host's tree or
# its build directories, at TREE in ROOT, owned by AS; it prints which.
export_into() {
    local root=$1 tree=$2 as=$3
    rm -rf "${root:?}$tree"
    mkdir -p "$root$tree"
    if git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
        git -C "$src" archive HEAD | tar -x -C "$root$tree"
        echo "commit $(git -C "$src" rev-parse --short HEAD)"
    else
        tar -C "$src" --exclude=./build -c . | tar -x -C "$root$tree"
        echo "the working files of $src"
    fi
    [ "$as" = root ] || chroot "$root" chown -R "$user:$user" "/home/$user"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

# in_root SECONDS ROOT ARCHIVES AS TREE COMMAND: COMMAND in ROOT's TREE as AS, with
# ARCHIVES (when not empty) as apt's packages.
in_root() {
    run_isolated "$1" "$2/proc" "$src/tools/debian-root.sh" --inside "$2" "$3" "$4" "$5" "$6"
}

now() { date +%s; }
start=$(now)
for suite in "${suites[@]}"; do
    t0=$(now)
    bare_root "$suite" || exit 2
    say "$suite: bare root ready in $(($(now) - t0)) s"
done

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

first_run() {
    local suite as command left debs case_root archives home tree log t1 took status failed=0 summary=()
    local -A longest
    lock first-run
    for suite in "${suites[@]}"; do rm -rf "$cache/$suite-debs"; done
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
                refuse_mounted "$case_root"
                rm -rf "$case_root"
                cp -a "$cache/$suite-bare" "$case_root"
                # The README's commands as a new user gives them: in a checkout in the home.
                if [ "$as" = root ]; then home=/root; else home=/home/$user; fi
                tree=$home/navorin
                [ "$command" != consume ] || cp -r "$debs" "$case_root$home/debs"
                export_into "$case_root" "$tree" "$as" >/dev/null
                write_commands "$case_root"
                log="$cache/$suite-$as-$command.log"
                say "$suite, as $as: $command (log: $log)"
                t1=$(now)
                status=0
                in_root 5400 "$case_root" "$archives" "$as" "$tree" "exec /usr/local/lib/first-run/$command" \
                    >"$log" 2>&1 || status=$?
                took=$(($(now) - t1))
                [ "$took" -le "${longest[$command]:-0}" ] || longest[$command]=$took
                if [ "$status" -eq 0 ]; then
                    summary+=("passed  $suite as $as: $command ($took s)")
                    if [ "$command" = tests ]; then
                        # The packages the tests made, for the consume cases of this suite.
                        rm -rf "$debs"
                        mkdir -p "$debs"
                        cp "$case_root$tree"/build/ci/tests/install/package-work/packages/*.deb "$debs/"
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
    return "$failed"
}

# The kept root of a suite: made once from the bare root, then refreshed.
kept_job() {
    local suite=${suites[0]} root tree work t1 t2 t3 status=0 build qt debian out
    root="$cache/$suite-kept"
    lock "$suite-kept"
    refuse_mounted "$root" "$root.partial"
    if [ ! -e "$root/.navorin-kept-ready" ]; then
        say "making the kept $suite root in $root"
        rm -rf "$root.partial"
        cp -a "$cache/$suite-bare" "$root.partial"
        touch "$root.partial/.navorin-kept-ready"
        rm -rf "$root"
        mv "$root.partial" "$root"
    fi
    rm -rf "${root:?}/tmp"
    mkdir -p "$root/tmp"
    chmod 1777 "$root/tmp"
    # Where the baselines made here were always made: abidw keeps the sources' paths.
    tree=/srv/navorin
    work=$root$tree
    say "$job of $(export_into "$root" "$tree" root)"
    t1=$(now)
    local packages="apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -y -qq dist-upgrade &&
                    tools/install-deps.sh"
    [ "$job" != traces ] ||
        packages+=" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3"
    in_root 3600 "$root" "" root "$tree" "$packages" || status=$?
    t2=$(now)
    build="cmake --preset ci >/dev/null && cmake --build --preset ci --parallel \$(nproc)"
    if [ "$status" -ne 0 ]; then
        :
    elif [ "$job" = tests ]; then
        in_root 5400 "$root" "" root "$tree" "tools/run-tests.sh ci" || status=$?
    elif [ "$job" = abi-update ]; then
        # What is left in the export's abi/ afterwards is the one baseline made there.
        rm -rf "${work:?}/abi"
        in_root 5400 "$root" "" root "$tree" "$build && tools/abi.sh update build/ci" || status=$?
        if [ "$status" -eq 0 ]; then
            for made in "$work"/abi/*/; do
                rm -rf "$src/abi/$(basename "$made")"
                cp -r "$made" "$src/abi/"
            done
            say "copied into $src/abi/: $(cd "$work/abi" && echo */)"
        fi
    else
        # The fixtures' folder and first line name the engine they were recorded on.
        # shellcheck disable=SC2016
        qt=$(chroot "$root" dpkg-query -W -f '${Version}' qt6-base-dev | cut -d. -f1,2)
        debian=$(cut -d. -f1 "$root/etc/debian_version")
        out=tests/navigation_replay/traces/qt$qt
        # In the locale every test runs in.
        in_root 5400 "$root" "" root "$tree" "$build && rm -rf $out && LC_ALL=C.UTF-8 python3 \
            tools/record-navigation-traces.py --build build/ci --out $out --engine 'Qt $qt (Debian $debian)'" ||
            status=$?
        if [ "$status" -eq 0 ]; then
            rm -rf "${src:?}/$out"
            cp -r "$work/$out" "$src/$out"
            say "recorded into $src/$out: $(git -C "$src" status --short -- "$out" | wc -l) files changed, new or gone"
            # Each unit program run whole reads the traces as they are now (the cases
            # CTest lists by name are the ones found at the build). They stay in the
            # tree either way, for a look at what changed.
            in_root 1800 "$root" "" root "$tree" "ctest --preset ci -L unit -R '[.]whole\$' --output-on-failure" ||
                status=$?
        fi
    fi
    t3=$(now)
    say "root $((t1 - start)) s, packages $((t2 - t1)) s, build+$job $((t3 - t2)) s"
    if [ "$status" -ne 0 ]; then
        say "FAILED (exit status $status)"
    else
        say "passed on Debian $(cat "$root/etc/debian_version")"
    fi
    return "$status"
}

if [ "$job" = first-run ]; then first_run; else kept_job; fi
