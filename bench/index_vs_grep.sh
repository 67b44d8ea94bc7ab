#!/usr/bin/env bash
# Whole-process timings of `msgscout -a 0x401` over real header trees, from a
# fresh process each time (after the warm-ups, with the index they kept; see
# kept_index_vs_grep.sh for the first run and paired ratios), beside `grep -rn 0x401`
# over the same include directory and `msgscout --version` (the program's start
# alone). hyperfine runs the commands in turn and prints each mean and the
# ratios between them.
#
#   bench/index_vs_grep.sh [path/to/msgscout] [include directory...]
#   (RUNS=N sets the runs per command; default: MinGW-w64's and Wine's trees)
#
# Output goes through a pipe for every command: written to /dev/null, grep
# stops at its first match and would time nothing. The runs start in an empty
# directory, so neither a windows.h nor a msgscout.jnk there takes part.
set -euo pipefail

program=$(realpath "${1:-build/msgscout}")
[ $# -gt 0 ] && shift
trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(/usr/share/mingw-w64/include /usr/include/wine/wine/windows)
runs=${RUNS:-30}

empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
cd "$empty"

for tree in "${trees[@]}"; do
    if [ ! -f "$tree/windows.h" ]; then
        echo "no $tree/windows.h: skipped" >&2
        continue
    fi
    echo "== $tree: $(INCLUDE=$tree "$program" -a 0x401 | wc -l) names of 0x0401"
    hyperfine -N --output=pipe --warmup 5 --runs "$runs" \
        -n "msgscout -a 0x401" "env INCLUDE=$tree $program -a 0x401" \
        -n "grep -rn 0x401" "grep -rn 0x401 $tree" \
        -n "msgscout --version" "$program --version"
done
