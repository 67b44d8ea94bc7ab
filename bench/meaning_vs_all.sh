#!/usr/bin/env bash
# -x and -N against -a over a real header tree, whole processes: each pair of
# commands is run in turn (A B A B ...) from a warm start, and the script
# prints the median time of each command and the median of the per-pair ratios
# (-x / -a, -N / -a), the figure a shared, noisy machine gives most steadily.
#
#   bench/meaning_vs_all.sh [path/to/msgscout] [include directory]
#   (PAIRS=N sets the pairs per comparison, default 40; default tree:
#   MinGW-w64's, with a windows.h that includes windows.h, commctrl.h and
#   richedit.h, so that the common controls' codes are in the index)
#
# Output goes into a pipe that the script reads, as a user's would. With
# valgrind installed, the instructions each command executes are counted too:
# on a busy machine the steadier figure.
set -euo pipefail

program=$(realpath "${1:-build/msgscout}")
tree=${2:-/usr/share/mingw-w64/include}
pairs=${PAIRS:-40}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <windows.h>\n#include <commctrl.h>\n#include <richedit.h>\n' >"$work/windows.h"
cd "$work"

INCLUDE=$tree PROGRAM=$program PAIRS=$pairs python3 - <<'PY'
import os, statistics, subprocess, time

program = os.environ["PROGRAM"]
pairs = int(os.environ["PAIRS"])
env = dict(os.environ)

def run(args):
    start = time.perf_counter()
    out = subprocess.run([program] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return time.perf_counter() - start, out

baseline = ["-a", "0x401"]
others = {
    "-x 0x111 03000065 00010234": ["-x", "0x111", "03000065", "00010234"],
    "-c listview -x LVM_GETITEMTEXTA 5 0012FA30": ["-c", "listview", "-x", "LVM_GETITEMTEXTA", "5", "0012FA30"],
    "-N FFFFFFF4": ["-N", "FFFFFFF4"],
    "-c listview -N FFFFFF9B": ["-c", "listview", "-N", "FFFFFF9B"],
}
for args in [baseline] + list(others.values()):  # warm the page cache
    for _ in range(3):
        run(args)
print(f"tree: {env['INCLUDE']}, {pairs} pairs each, medians")
for name, args in others.items():
    a_times, b_times, ratios = [], [], []
    for _ in range(pairs):
        a, _ = run(baseline)
        b, _ = run(args)
        a_times.append(a)
        b_times.append(b)
        ratios.append(b / a)
    print(f"{name:45s} {statistics.median(b_times) * 1000:7.1f} ms   -a 0x401 {statistics.median(a_times) * 1000:7.1f} ms"
          f"   ratio {statistics.median(ratios):.3f} (quartiles {statistics.quantiles(ratios, n=4)[0]:.3f}-"
          f"{statistics.quantiles(ratios, n=4)[2]:.3f})")

import re, shutil
if shutil.which("valgrind"):
    def instructions(args):
        err = subprocess.run(["valgrind", "--tool=lackey", "--basic-counts=yes", program] + args, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stderr
        return int(re.search(r"guest instrs:\s+([\d,]+)", err).group(1).replace(",", ""))
    base = instructions(baseline)
    print(f"{'-a 0x401':45s} {base:,} instructions")
    for name, args in others.items():
        n = instructions(args)
        print(f"{name:45s} {n:,} instructions, {n / base:.4f} of -a")
PY
