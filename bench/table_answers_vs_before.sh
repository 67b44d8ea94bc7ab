#!/usr/bin/env bash
# Paired whole-process timings of the answers that never touch the header
# index (--version, a plain number, --list) in samples/, of this build against
# another (an earlier build of the tree): each pair runs the other, then this,
# so both meet the same load; the figure is the median of the pairs' ratios.
#
#   bench/table_answers_vs_before.sh path/to/earlier/msgscout [path/to/msgscout]
#   RUNS=N pairs per line (default 40)
set -euo pipefail

before=$(realpath "$1")
program=$(realpath "${2:-build/msgscout}")
runs=${RUNS:-40}
cd "$(dirname "$0")/../samples"
export HOME=$(mktemp -d) INCLUDE=
trap 'rm -rf "$HOME"' EXIT

line() {
    local name=$1
    shift
    for _ in $(seq "$runs"); do
        local a b c
        a=$EPOCHREALTIME
        : "$("$before" "$@" 2>/dev/null)"
        b=$EPOCHREALTIME
        : "$("$program" "$@" 2>/dev/null)"
        c=$EPOCHREALTIME
        echo "$a $b $c"
    done | awk -v name="$name" '
        { o[NR] = $2 - $1; n[NR] = $3 - $2; r[NR] = ($3 - $2) / ($2 - $1) }
        function median(x, k,   i, j, t) {
            for (i = 2; i <= k; i++) { t = x[i]; for (j = i - 1; j >= 1 && x[j] > t; j--) x[j + 1] = x[j]; x[j + 1] = t }
            return k % 2 ? x[(k + 1) / 2] : (x[k / 2] + x[k / 2 + 1]) / 2
        }
        END { printf "%-14s now %6.2f ms  before %6.2f ms  ratio %.3f (median of %d pairs)\n",
                  name, median(n, NR) * 1000, median(o, NR) * 1000, median(r, NR), NR }'
}

echo "== samples/, load $(cut -d' ' -f1-3 /proc/loadavg)"
line "--version" --version
line "5 0x30b" 5 0x30b
line "--list" --list
echo "== load after $(cut -d' ' -f1-3 /proc/loadavg)"
