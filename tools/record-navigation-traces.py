#!/usr/bin/env python3
"""Records what the engine tests' navigations tell the navigation tracker, as the
text fixtures its unit tests replay.

Each test case runs in a process of its own with the tracker's trace on; the lines
of each control go to a file of their own, named after the case. Sequences whose
calls repeat one already kept (the addresses and document names aside) are left
out, so that the fixtures stay few and each shows something of its own.

    tools/record-navigation-traces.py --build build/ci --out tests/navigation_replay/traces/qt6.4

On Qt 6.8, tools/debian-root.sh traces (as root) runs it in the Debian 13 root.
"""

import argparse
import os
import re
import subprocess
import sys

# (program under tests/, gtest filter): the cases whose navigations are recorded.
CASES = [
    ("browser_on_engine/browser_on_engine_navigation_tests", "BrowserNavigation.*"),
    ("browser_on_engine/browser_on_engine_navigation_tests", "Moments/BrowserDownloadTeardown.*"),
    ("browser_on_engine/browser_on_engine_faults_tests", "*"),
    ("browser_on_engine/browser_on_engine_wait_tests", "*"),
    ("browser_on_engine/browser_on_engine_local_tests", "*"),
    ("browser_on_engine/browser_on_engine_reliability_tests", "*"),
    ("browser_on_engine/browser_on_engine_document_tests", "*"),
    ("browser_on_engine/browser_on_engine_handler_tests", "*"),
    ("browser_on_engine/browser_on_engine_veto_tests", "*"),
    ("navorin_on_engine/navorin_on_engine_faults_tests", "*"),
    ("navorin_on_engine/navorin_on_engine_operations_tests", "*"),
]

LINE = re.compile(r"navtrace:(\d+) (.*)$")
# A case that loads a page hundreds of times keeps its first navigations only.
MAX_LINES = 200


def shortened(lines):
    if len(lines) <= MAX_LINES:
        return lines
    ends = [i for i, l in enumerate(lines[:MAX_LINES]) if l.startswith("=>completed")]
    return lines[: ends[-1] + 1] if ends else lines[:MAX_LINES]


def list_cases(program, pattern):
    out = subprocess.run([program, "--gtest_list_tests", "--gtest_filter=" + pattern], capture_output=True,
                         text=True, check=True).stdout
    cases, suite = [], None
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main"):
            continue
        if not line.startswith(" "):
            suite = line.strip()
        else:
            cases.append(suite + line.split("#")[0].strip())
    return cases


def shape(lines):
    """What a sequence does, without the addresses, names and states that differ by run."""
    return tuple(re.sub(r" (url|at|doc|failed)=\S*", "", l) for l in lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--engine", default="", help="what the fixtures' first line names as their engine")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu",
               QT_LOGGING_RULES="navorin.navigation.trace.debug=true;qt.webenginecontext.debug=false")
    seen = set()
    kept = 0
    for relative, pattern in CASES:
        program = os.path.join(args.build, "tests", relative)
        for case in list_cases(program, pattern):
            run = subprocess.run([program, "--gtest_filter=" + case], capture_output=True, text=True, env=env,
                                 timeout=300)
            if run.returncode != 0:
                print(f"skipped {case}: it failed", file=sys.stderr)
                continue
            controls = {}
            for line in run.stderr.splitlines():
                m = LINE.search(line)
                if m:
                    controls.setdefault(m.group(1), []).append(m.group(2))
            for index, (_, lines) in enumerate(sorted(controls.items(), key=lambda kv: int(kv[0]))):
                lines = shortened(lines)
                if not any(l.startswith(("navigate ", "request ")) for l in lines):
                    continue
                if shape(lines) in seen:
                    continue
                seen.add(shape(lines))
                name = re.sub(r"[^A-Za-z0-9_.-]", "_", case) + (f".{index}" if index else "") + ".trace"
                with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
                    f.write(f"# {args.engine} {case}, control {index}\n")
                    f.write("\n".join(lines) + "\n")
                kept += 1
    print(f"kept {kept} sequences in {args.out}")


if __name__ == "__main__":
    main()
