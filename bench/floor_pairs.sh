#!/usr/bin/env bash
# The table's paths against their yardsticks, as whole processes run in turn
# (paired_runs: A B A B ..., the ratio taken pair by pair), on all cores and
# pinned to two (taskset -c 0,1):
#   --list of the largest cache (32,762 records)   / msgscout --version
#   --list of the 128 MiB generated header         / grep -c '^#define WM_'
#   window start to first paint, largest cache      / a bare dialog of the template
#   the same with a cache of 300 records            / the same bare dialog
# The window runs under Xvfb with openbox.
#
#   bench/floor_pairs.sh [build-dir]     (PAIRS=N, default 41)
#
# Needs Xvfb and openbox for the window's two.
set -euo pipefail
build=$(realpath "${1:-build}")
pairs=${PAIRS:-41}
pair=("$build/bench/paired_runs" "$pairs")
source "$(dirname "$0")/x_session.sh"

work=$(mktemp -d)
trap 'end_x_session; rm -rf "$work"' EXIT

# Both ways of running: every core, and two.
both() {
    echo "   all cores: $("${pair[@]}" "$@")"
    echo "   two cores: $(taskset -c 0,1 "${pair[@]}" "$@")"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for count in 32762 300; do
    "$build/bench/make_cache" "$work/cache-$count" "$count"
done

echo "== --list of the largest cache against --version"
(cd "$work/cache-32762" && both -- "$build/msgscout" --version -- "$build/msgscout" --list)

echo "== --list of the 128 MiB header against grep -c"
header=$("$build/bench/scan_bench" --generate-spread | head -n 1)
mkdir -p "$work/header"
cp "$header" "$work/header/windows.h"
(cd "$work/header" && both -- "$(command -v grep)" -c '^#define WM_' windows.h -- "$build/msgscout" --list)

if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
    start_x_session "$work"
    for count in 32762 300; do
        echo "== window start to first paint, $count records, against the bare dialog"
        (cd "$work/cache-$count" && both -- "$build/bench/bare_dialog_probe" -- "$build/bench/startup_probe")
    done
else
    echo "(no Xvfb or openbox: the window's start-up is not measured)"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
