#!/usr/bin/env bash
# The built program on a real X server (Xvfb, with openbox for Alt+F4), closed
# each way a person closes it; every way must end it with exit code 0.
# Usage: exit_codes_x11.sh PROGRAM WINDOWS_H. Exit 77 (skipped) without Xvfb,
# xdotool or openbox.
set -uo pipefail
program=$1
header=$2
for tool in Xvfb xdotool openbox; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
display=":$(( 100 + $$ % 800 ))"
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
openbox_pid=
cleanup() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
unset QT_QPA_PLATFORM WAYLAND_DISPLAY  # the suite runs on offscreen; this test is about X
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
sleep 1

# Waits until a window of that exact title is visible (a sanitizer build on a
# busy machine can take many seconds); prints its id.
wait_for_window() {
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

failures=0
check() {  # name, keys...
    local name=$1; shift
    local dir="$work/$name"
    mkdir -p "$dir"
    cp "$header" "$dir/windows.h"
    (cd "$dir" && exec "$program") >"$dir/out" 2>"$dir/err" &
    local app=$!
    if ! wait_for_window MsgScout >/dev/null; then
        echo "FAIL $name: no start-up question"; kill "$app"; failures=$((failures + 1)); return
    fi
    xdotool key n  # No: no cache file
    local id
    if ! id=$(wait_for_window Msg_Scout); then
        echo "FAIL $name: no lookup window"; kill "$app"; failures=$((failures + 1)); return
    fi
    xdotool windowfocus --sync "$id" 2>/dev/null
    sleep 0.3
    xdotool key --delay 150 "$@"
    local status=0
    for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app" 2>/dev/null; then
        echo "FAIL $name: still running"; kill "$app"; failures=$((failures + 1)); return
    fi
    wait "$app"; status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL $name: exit code $status"; cat "$dir/err"; failures=$((failures + 1)); return
    fi
    [ -e "$dir/msgscout.jnk" ] && { echo "FAIL $name: cache written after No"; failures=$((failures + 1)); return; }
    echo "ok   $name: exit code 0"
}

check Esc Escape
check Alt+C alt+c
check Alt+F4 alt+F4
check Cancel-by-Enter Tab Tab Tab Return
check Lookup-then-Esc 5 Return Escape

[ "$failures" -eq 0 ] && echo "5 passed, 0 failed" || echo "$((5 - failures)) passed, $failures failed"
exit $(( failures > 0 ))
