#!/usr/bin/env bash
# Takes docs/screenshot.png: the lookup window on samples/windows.h under a real
# X server (Xvfb with openbox), after looking up 5. Needs xvfb, openbox, xdotool
# and imagemagick; the program must be built in build/ (scripts/run does that).
# Usage: docs/make_screenshot.sh [path/to/msgscout]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/msgscout}")
out=$PWD/docs/screenshot.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/windows.h "$work/"

cat > "$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -euo pipefail
cd "$work"
openbox >/dev/null 2>&1 &
wm=\$!
sleep 1
"$program" &
app=\$!
sleep 2                  # the start-up question has the focus
xdotool key Return       # Yes: the cache is written
sleep 1
xdotool type 5
xdotool key Return
sleep 1
import -window root "$work/root.png"
xdotool key Escape
wait \$app
kill \$wm
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 480x360x24" "$work/session.sh"
/usr/bin/convert "$work/root.png" -fuzz 1% -trim +repage -bordercolor '#3a6ea5' -border 12 "$out"
echo "wrote $out"
