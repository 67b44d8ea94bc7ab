#!/usr/bin/env bash
# Whole-process timings of `msgscout --annotate` over a generated 200 MB trace
# in the three formats, against `grep -c 'sent from'` over the same file, each
# writing into a pipe that pipe_ratio reads; the two run in turn (A B A B ...),
# and pipe_ratio prints each median, the median of the paired ratios, and the
# peak memory of each. The trace is generated in a temporary folder (with the
# sample windows.h beside it) and removed afterwards; it is never kept.
#
#   bench/annotate_vs_grep.sh [build folder] [MEBIBYTES]   (RUNS=N: pairs, default 15)
set -euo pipefail

build=$(realpath "${1:-build}")
size=${2:-200}
runs=${RUNS:-15}
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../samples/windows.h" "$work/"
"$build/bench/make_trace" "$size" >"$work/trace.log"
# The fresh trace's pages written out before any timing, so the kernel's
# writeback of 200 MB does not run beside the first pairs.
sync "$work/trace.log"
cd "$work"
echo "== $(du -m trace.log | cut -f1) MB, $(wc -l <trace.log) lines; A: msgscout --annotate, B: grep -c 'sent from'"
# The streaming path (one thread, from a pipe) writes the same bytes.
cat trace.log | "$build/msgscout" --annotate | cmp - <("$build/msgscout" --annotate trace.log) &&
    echo "the output from a pipe and from the file on all cores is the same"
HOME=$work XDG_CACHE_HOME=$work/.cache "$build/bench/pipe_ratio" "$runs" -- \
    "$build/msgscout" --annotate trace.log -- grep -c 'sent from' trace.log
# The floor: the annotated output's bytes alone, written into the same pipe by cat.
"$build/msgscout" --annotate trace.log >annotated.log
sync annotated.log
echo "== the floor: cat of the annotated output ($(du -m annotated.log | cut -f1) MB) against the same grep"
"$build/bench/pipe_ratio" "$runs" -- cat annotated.log -- grep -c 'sent from' trace.log
