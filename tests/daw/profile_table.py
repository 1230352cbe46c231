#!/usr/bin/python3
"""Where the DAW's GUI thread spends its time with Orvan's window shown, from a perf recording
with call graphs (tests/daw/gui.sh --measure with ORVAN_GUI_PROFILE=<file>).

    usage: profile_table.py <perf.data> [seconds recorded] [ticks a second]

Each sample of the DAW's main thread (its GUI thread) is put in the first bucket its call chain
fits, and each bucket is printed as a share of one core and as milliseconds per editor tick:
  history view       the history view's own painting
  meters and chassis the arc and ladder meters, the bypass light and the window's chassis
  other painting     the rest of the window's painting (the framework painting the components)
  image and upload   the window's image made ready (its areas cleared) and handed to the X server
  tick               the tick's own work besides painting (the history drained, paint requests)
  dispatch           the framework's messages, timers and X events, through the host's run loop
  host               the DAW itself (its own drawing and meters, GTK, X), nothing of the plug-in's
The other threads of the process are summed by name below.
"""
import collections
import subprocess
import sys

BUCKETS = [
    ("history view", ("OrvanView::paint",)),
    ("meters and chassis", ("VantorVuArc::paint", "VantorLadderMeter::paint", "drawToggleButton",
                            "VantorOrvanEditor::paint", "paintBackdrop", "paintPanel", "paintRails",
                            "paintScrews", "paintHeaderArt")),
    ("other painting", ("handlePaint", "paintEntireComponent", "paintComponentAndChildren")),
    ("image and upload", ("blitToWindow", "XShmPutImage", "XPutImage", "juce::Image::clear",
                          "createImage", "XBitmapImage", "performAnyPendingRepaintsNow")),
    ("tick", ("VantorOrvanEditor::refresh", "VantorOrvanEditor::timerCallback")),
]


def main():
    data = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    ticks = float(sys.argv[3]) if len(sys.argv) > 3 else 1000.0 / 33.0
    out = subprocess.run(["perf", "script", "-i", data, "-F", "comm,pid,tid,period,ip,sym,dso"],
                         capture_output=True, text=True, check=True).stdout

    gui = collections.Counter()
    threads = collections.Counter()
    total_gui = 0
    for block in out.split("\n\n"):
        lines = [line for line in block.strip().split("\n") if line.strip()]
        if not lines:
            continue
        head = lines[0].split()
        if len(head) < 2 or "/" not in head[-2] and "/" not in head[-1]:
            continue
        ids = next(part for part in head if "/" in part)
        pid, tid = ids.split("/")
        comm = head[0]
        period = int(head[-1]) if head[-1].isdigit() else 0   # ns of CPU time (cpu-clock)
        if pid != tid:
            threads[comm] += period
            continue
        total_gui += period
        chain = "\n".join(lines[1:])
        bucket = None
        if "Orvan" in chain:
            for name, keys in BUCKETS:
                if any(key in chain for key in keys):
                    bucket = name
                    break
            bucket = bucket or "dispatch"
        else:
            bucket = "host"
        gui[bucket] += period

    # Each sample of the cpu-clock event carries the CPU time it stands for.
    def share(n):
        return 100.0 * n / 1e9 / seconds

    print(f"GUI thread: {share(total_gui):.1f} % of one core over {seconds:g} s")
    print(f"    {'where':<20} {'% of one core':>14} {'ms per tick':>12} {'share':>7}")
    for name in [b[0] for b in BUCKETS] + ["dispatch", "host"]:
        n = gui[name]
        print(f"    {name:<20} {share(n):>14.2f} {share(n) / 100.0 * 1000.0 / ticks:>12.3f} {100.0 * n / max(total_gui, 1):>6.1f}%")
    print("other threads:")
    for comm, n in threads.most_common(6):
        print(f"    {comm:<20} {share(n):>14.2f}")


if __name__ == "__main__":
    main()
