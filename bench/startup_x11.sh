#!/usr/bin/env bash
# Whole-process start-up of the lookup window under a real X server (Xvfb with
# openbox), from exec to the window's first paint and the end right after it
# (startup_probe), against a bare Qt dialog of the same template
# (bare_dialog_probe), with the largest cache (32,762 records) and with one of
# the size a real windows.h gives (300 records).
#
#   bench/startup_x11.sh [build-dir]     (RUNS=N sets hyperfine's runs)
#
# Needs Xvfb, openbox and hyperfine. Prints hyperfine's summaries; the ratio
# the goal speaks of is the probe's mean over the bare dialog's.
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-30}
for tool in Xvfb openbox hyperfine; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

source "$(dirname "$0")/x_session.sh"

work=$(mktemp -d)
trap 'end_x_session; rm -rf "$work"' EXIT
start_x_session "$work"

for count in 32762 300; do
    "$build/bench/make_cache" "$work/cache-$count" "$count"
done
for count in 32762 300; do
    echo "== cache of $count records"
    (cd "$work/cache-$count" &&
        hyperfine -N --warmup 3 --runs "$runs" \
            -n "window, $count records" "$build/bench/startup_probe" \
            -n "bare Qt dialog" "$build/bench/bare_dialog_probe")
done
