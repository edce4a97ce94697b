#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, with a window manager and a D-Bus session
# that carries the accessibility bus; everything started here ends with the command.
set -euo pipefail
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

work=$(mktemp -d)
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# openbox gives windows a frame, focus and minimising; it ends with the D-Bus session.
dbus-run-session -- bash -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    # Ready once it announces activation (_NET_ACTIVE_WINDOW): before that, a restore from
    # the task bar (xdotool windowactivate) does nothing. Slow under load, so waited for long.
    for _ in $(seq 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
            xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "_NET_ACTIVE_WINDOW" && break
        sleep 0.1
    done
    "$@"
    status=$?
    kill $wm 2>/dev/null
    exit $status
' with_desktop "$@" </dev/null
