#!/usr/bin/env bash
# Starts the Standalone on a virtual display and checks that it is still running after a few
# seconds; then ends it. Usage: stays-up.sh PATH-TO-STANDALONE [SECONDS]
set -euo pipefail
app=$1
seconds=${2:-4}
[ -x "$app" ] || { echo "no Standalone at $app"; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    app=$1 seconds=$2
    "$app" &
    pid=$!
    sleep "$seconds"
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        echo "the Standalone ended after less than $seconds s (status $status)"
        exit 1
    fi
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "the Standalone stayed up for $seconds s"
' stays-up "$app" "$seconds"
