#!/usr/bin/env bash
# `msgscout --list` against `grep -c '^#define WM_'` on the same generated
# header, whole processes, both writing into a pipe (grep stops at its first
# match when it writes to /dev/null). The headers are the 128 MiB ones of
# scan_bench: 2 M lines, one in twenty a message definition over about 30,000
# or about 2,000 distinct numbers.
#
#   bench/list_vs_grep.sh [build-dir]     (RUNS=N sets hyperfine's runs)
#
# The goal is the scan at most half grep's time: hyperfine's summary line
# "grep ... N times faster than msgscout" must then read "msgscout ... at
# least 2.00 times faster than grep".
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-20}
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 1; }

"$build/bench/scan_bench" --generate-spread | while read -r header; do
    dir=$(dirname "$header")
    rm -f "$dir/msgscout.jnk"  # the scan, not a cache load
    echo "== $header: $(stat -c %s "$header") bytes, $(cd "$dir" && "$build/msgscout" --list | wc -l) rows listed"
    (cd "$dir" &&
        hyperfine -N --output=pipe --warmup 3 --runs "$runs" \
            -n "msgscout --list" "$build/msgscout --list" \
            -n "grep -c" "grep -c '^#define WM_' windows.h")
done
