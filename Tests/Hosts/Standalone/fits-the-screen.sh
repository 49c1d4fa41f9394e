#!/usr/bin/env bash
# Starts the Standalone with a stored GUI size of XXL on a virtual screen of 1280 x 800, where
# XXL (2080 x 1398 and the window's frame) cannot fit: the window must lie wholly on the screen
# at the largest size that fits (100 % with the Standalone's frame), and the settings file must
# keep the user's choice byte for byte. Usage: fits-the-screen.sh PATH-TO-STANDALONE
set -euo pipefail
app=$1
[ -x "$app" ] || { echo "no Standalone at $app"; exit 1; }
command -v xwininfo >/dev/null || { echo "xwininfo (x11-utils) is missing"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
settings=$home/.config/Solvane/settings.json
mkdir -p "$(dirname "$settings")"
printf '{\r\n  "knob_mode": "linear",\r\n  "knob_sensitivity": "normal",\r\n  "gui_size": "xxl"\r\n}' > "$settings"
before=$(cksum < "$settings")

geometry=$(HOME=$home xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" >/dev/null 2>&1 &
    pid=$!
    sleep 4
    xwininfo -root -tree | grep "\"Vintaro\":" | head -1 | grep -o "[0-9]*x[0-9]*+-*[0-9]*+-*[0-9]*" | head -1
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
' fits "$app")

[ -n "$geometry" ] || { echo "no Vintaro window found"; exit 1; }
IFS='x+' read -r width height x y <<< "$geometry"
echo "window ${width} x ${height} at (${x}, ${y}) on 1280 x 800"

status=0
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt 1280 ] || [ $((y + height)) -gt 800 ]; then
    echo "the window does not lie on the screen"; status=1
fi
if [ "$width" -lt 1040 ]; then
    echo "the window is smaller than 100 %, which fits"; status=1
fi
if [ "$(cksum < "$settings")" != "$before" ]; then
    echo "the settings file changed"; status=1
fi
exit $status
