#!/usr/bin/env bash
# Paired whole-process ratios of msgscout's header-index lookups against
# `grep -rn` over the same include folder: each pair runs grep, then msgscout,
# one after the other, so both meet the same load; the figure is the median
# of the pairs' ratios (and each command's median time).
#
#   bench/kept_index_vs_grep.sh [path/to/msgscout] [include folder]
#   RUNS=N pairs per line (default 30); PIN="0,1" runs both under taskset -c.
#
# Lines: -a 0x401 with a kept index that holds (warm) and with none (cold:
# a fresh empty XDG_CACHE_HOME each run, so the run builds and keeps it),
# and the same for -n 'LVM_*' against `grep -rn LVM_`. Then peak memory
# (ru_maxrss of the whole process, median of 5) cold and warm. Output of
# every command goes through a pipe: grep on /dev/null stops at its first
# match. The runs start in an empty folder: no windows.h or msgscout.jnk there.
# The warm lines are timed by bench/paired_runs beside the program (three
# warm-up pairs, each process started directly); the cold ones from the
# shell, which empties the cache folder before each run.
set -euo pipefail

program=$(realpath "${1:-build/msgscout}")
tree=${2:-/usr/share/mingw-w64/include}
runs=${RUNS:-30}
paired=$(dirname "$program")/bench/paired_runs
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir run
cd run
export INCLUDE=$tree
export XDG_CACHE_HOME=$work/cache

seconds() { echo "$EPOCHREALTIME"; }

# pair NAME COLD(0/1) -- MSGSCOUT_ARGS... -- GREP_ARGS...
pair() {
    local name=$1 cold=$2
    shift 2
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    "$program" "${ours[@]}" >/dev/null 2>&1 || true  # a kept index for the warm lines
    if [ "$cold" = 0 ] && [ -x "$paired" ]; then
        # A warm lookup takes a few milliseconds: timed from the shell, each
        # run would carry a subshell's fork as well (about 2 ms here), so
        # paired_runs starts both commands itself.
        "${pin[@]}" "$paired" "$runs" -- "$(command -v grep)" "${theirs[@]}" -- "$program" "${ours[@]}" |
            awk -v name="$name" '{
                for (i = 1; i <= NF; i++) {
                    if ($i == "A" && $(i + 1) == "median") g = $(i + 2)
                    if ($i == "B" && $(i + 1) == "median") m = $(i + 2)
                    if ($i == "median" && $(i - 1) == "pair:") r = $(i + 1)
                }
                printf "%-34s msgscout %7.1f ms  grep %7.1f ms  ratio %.3f (median of %d pairs)\n", name, m, g, r, n
            }' n="$runs"
        return
    fi
    for _ in $(seq "$runs"); do
        [ "$cold" = 1 ] && { rm -rf "$XDG_CACHE_HOME"; }
        local a b c
        a=$(seconds)
        : "$("${pin[@]}" grep "${theirs[@]}")"
        b=$(seconds)
        : "$("${pin[@]}" "$program" "${ours[@]}" 2>/dev/null)"
        c=$(seconds)
        echo "$a $b $c"
    done | awk -v name="$name" '
        { g[NR] = $2 - $1; m[NR] = $3 - $2; r[NR] = ($3 - $2) / ($2 - $1) }
        function median(x, n,   i, j, t) {
            for (i = 2; i <= n; i++) { t = x[i]; for (j = i - 1; j >= 1 && x[j] > t; j--) x[j + 1] = x[j]; x[j + 1] = t }
            return n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
        }
        END { n = NR; printf "%-34s msgscout %7.1f ms  grep %7.1f ms  ratio %.3f (median of %d pairs)\n",
                  name, median(m, n) * 1000, median(g, n) * 1000, median(r, n), n }'
}

peak() {
    local name=$1 cold=$2
    shift 2
    for _ in 1 2 3 4 5; do
        [ "$cold" = 1 ] && rm -rf "$XDG_CACHE_HOME"
        "${pin[@]}" /usr/bin/time -f %M "$program" "$@" 2>&1 >/dev/null | tail -n 1
    done | sort -n | awk -v name="$name" '{ k[NR] = $1 } END { printf "%-34s peak %.1f MB (median of %d)\n", name, k[3] / 1024, NR }'
}

echo "== $tree, load $(cut -d' ' -f1-3 /proc/loadavg)${PIN:+, pinned to $PIN}"
pair "-a 0x401, kept index" 0 -a 0x401 -- -rn 0x401 "$tree"
pair "-a 0x401, no index (first run)" 1 -a 0x401 -- -rn 0x401 "$tree"
pair "-n 'LVM_*', kept index" 0 -n 'LVM_*' -- -rn LVM_ "$tree"
pair "-n 'LVM_*', no index (first run)" 1 -n 'LVM_*' -- -rn LVM_ "$tree"
peak "-a 0x401, no index (first run)" 1 -a 0x401
peak "-a 0x401, kept index" 0 -a 0x401
echo "== load after $(cut -d' ' -f1-3 /proc/loadavg)"
