# Shared by the scripts here that drive a DAW's windows (sourced, not run). The caller defines
# daw_alive, true while the DAW it drives is running.
# shellcheck shell=bash

stop_pid() {   # stop_pid PID: TERM, then KILL if it is still there after 3 s
    local pid=$1 i
    [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null || return 0
    kill -TERM "$pid" 2> /dev/null
    for i in $(seq 30); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    return 0
}

wait_hidden() {   # wait_hidden WINDOW SECONDS: until the window is no longer shown
    local end=$((SECONDS + $2))
    while [ $SECONDS -le $end ]; do
        xwininfo -id "$1" 2> /dev/null | grep -q 'IsViewable' || return 0
        daw_alive || return 1
        sleep 0.05
    done
    return 1
}
