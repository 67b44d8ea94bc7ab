#!/usr/bin/env bash
# Times `grep -c '^#define WM_'` on the headers the scan benchmark generates, so
# the scan can be held against it on the same files and the same machine.
#
#   bench/grep_baseline.sh [path/to/scan_bench]    (RUNS=N sets the runs per file)
#
# grep's count goes to a pipe: with its output on /dev/null grep stops at the
# first match and would time nothing.
set -euo pipefail

bench=${1:-build/bench/scan_bench}
runs=${RUNS:-15}

printf '%-48s %12s %10s %10s %10s\n' file bytes min_ms median_ms MiB/s
"$bench" --generate-only | while read -r file; do
    bytes=$(stat -c %s "$file")
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        : "$(grep -c '^#define WM_' "$file")"  # into a pipe, see above
        end=$(date +%s%N)
        echo $(( (end - start) / 1000 ))
    done | sort -n | awk -v f="$file" -v b="$bytes" -v n="$runs" '
        { t[NR] = $1 }
        END {
            median = t[int((n + 1) / 2)]
            printf "%-48s %12d %10.1f %10.1f %10.0f\n", f, b, t[1] / 1000, median / 1000, b / 1048576 / (median / 1e6)
        }'
done
