# An X session of this run's own for the benchmarks that time the window:
# Xvfb on a display numbered after the shell's process, openbox on it.
# Sourced; start_x_session FOLDER writes both logs into FOLDER, sets xvfb and
# wm to their process ids and exports DISPLAY, with nothing left to send Qt
# elsewhere; end_x_session (for the caller's exit trap) ends what was started.
xvfb=
wm=
start_x_session() {
    local folder=$1
    local display=":$(( 200 + $$ % 700 ))"
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$folder/xvfb.log" 2>&1 &
    xvfb=$!
    export DISPLAY=$display
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    openbox >"$folder/openbox.log" 2>&1 &
    wm=$!
    sleep 1  # the window manager up before the first window
}

end_x_session() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
}
