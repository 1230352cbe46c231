#!/usr/bin/python3
"""Asks a top-level window to close as its close button would: a WM_DELETE_WINDOW message (the
window manager's way), so that the program behind it shuts down by its own path.

    tools/lv2-hosts/close-window.py WINDOW_ID        (decimal or 0x hex, as xdotool prints)

Needs python3-xlib (Debian's python3, hence /usr/bin/python3).
"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main():
    window_id = int(sys.argv[1], 0)
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    supported = window.get_wm_protocols() or []
    if delete not in supported:
        sys.exit(f"window {window_id:#x} does not take WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.flush()
    d.close()


if __name__ == "__main__":
    main()
