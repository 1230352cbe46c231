#!/usr/bin/env bash
# Ends an Audacity that run.sh started, as a user would: File > Exit through the scripting pipe,
# then "No" when it asks whether to save. A process ended otherwise leaves a crash-recovery
# dialog for the next start in the same home.
#
#   tools/audacity/stop.sh HOME               (the home run.sh printed)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
home=$1
pid=$(sed -n 's/^PID=//p' "$home/session")
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$home/session")
export DISPLAY

kill -0 "$pid" 2>/dev/null || exit 0
# Exit: answers only once Audacity has closed, so it is not waited for.
timeout 60 python3 "$here/pipe.py" --home "$home" 'Exit:' >/dev/null 2>&1 &
sender=$!
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    w=$(xdotool search --name '^Save chan' 2>/dev/null | head -n 1 || true)
    if [ -n "$w" ]; then
        xdotool mousemove --window "$w" 42 56 click 1   # "No", the first of No, Cancel, Yes
    fi
    sleep 0.3
done
if kill -0 "$pid" 2>/dev/null; then
    echo "audacity $pid did not exit; ending it" >&2
    kill "$pid"
fi
kill "$sender" 2>/dev/null || true
