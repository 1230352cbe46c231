#!/usr/bin/env python3
"""Helpers for tests/daw/gui.sh.

  fill-take SESSION_FOLDER WAV...   puts the voice recordings (one after the other, repeated) into
                                    the take that gui_session.lua recorded, and makes a loop range
                                    over the take, so that looped playback plays the voice
  close WINDOW_ID                   asks a window to close as a window manager does: the
                                    WM_DELETE_WINDOW message of the WM_PROTOCOLS kind
  drawn X Y WIDTH HEIGHT SECONDS    waits until the screen's area holds more than one colour (a view
                                    drawn, not just cleared), and prints the milliseconds it took,
                                    or "never" after SECONDS
  changes X Y WIDTH HEIGHT SECONDS  how many times a second the screen's area changes (a view that
                                    moves with the audio: how often it is drawn), over SECONDS
  sequence SEED COUNT LOW HIGH LOW HIGH
                                    COUNT pairs of pauses in milliseconds, the first of each pair
                                    between the first LOW and HIGH, the second between the others,
                                    the same for the same seed on every machine
"""

import glob
import os
import random
import struct
import sys
import xml.etree.ElementTree as ET


def chunks(data):
    """(id, offset of the body, size) of each chunk in a RIFF WAVE file."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAVE file")
    at = 12
    while at + 8 <= len(data):
        kind, size = struct.unpack_from("<4sI", data, at)
        yield kind, at + 8, size
        at += 8 + size + (size & 1)


def read_mono(path):
    """The first channel of a PCM (16, 24 or 32 bit) or 32-bit float WAVE file, as floats."""
    data = open(path, "rb").read()
    fmt = body = None
    for kind, at, size in chunks(data):
        if kind == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, at)
            if fmt[0] == 0xFFFE and size >= 26:   # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format
                fmt = (struct.unpack_from("<H", data, at + 24)[0],) + fmt[1:]
        elif kind == b"data":
            body = data[at:at + size]
    if fmt is None or body is None:
        raise ValueError(f"{path}: no format or no samples")
    tag, channels, _, _, align, bits = fmt
    frames = len(body) // align
    out = []
    for i in range(frames):
        at = i * align
        if tag == 3 and bits == 32:
            out.append(struct.unpack_from("<f", body, at)[0])
        elif tag == 1 and bits == 16:
            out.append(struct.unpack_from("<h", body, at)[0] / 32768.0)
        elif tag == 1 and bits == 24:
            out.append(int.from_bytes(body[at:at + 3], "little", signed=True) / 8388608.0)
        elif tag == 1 and bits == 32:
            out.append(struct.unpack_from("<i", body, at)[0] / 2147483648.0)
        else:
            raise ValueError(f"{path}: format {tag} with {bits} bits is not read here")
    return out


def fill_take(folder, recordings):
    voice = []
    for path in recordings:
        voice += read_mono(path)
    if not voice:
        raise ValueError("the recordings hold no samples")
    takes = sorted(glob.glob(os.path.join(folder, "interchange", "*", "audiofiles", "*.wav")))
    if not takes:
        raise ValueError("the session has no take")
    for take in takes:
        # The take keeps its own header (32-bit float, as the DAW wrote it); only the samples change.
        data = bytearray(open(take, "rb").read())
        for kind, at, size in chunks(bytes(data)):
            if kind == b"data":
                frames = size // 4
                samples = [voice[i % len(voice)] for i in range(frames)]
                data[at:at + frames * 4] = struct.pack(f"<{frames}f", *samples)
        open(take, "wb").write(data)

    # A loop range over the take: a copy of the session range, marked as the loop.
    name = os.path.basename(folder.rstrip("/"))
    path = os.path.join(folder, name + ".ardour")
    tree = ET.parse(path)
    session = tree.getroot()
    locations = session.find("Locations")
    whole = next(l for l in locations if "IsSessionRange" in l.get("flags", ""))
    loop = ET.SubElement(locations, "Location", dict(whole.attrib))
    counter = int(session.get("id-counter"))
    loop.set("id", str(counter))
    session.set("id-counter", str(counter + 1))
    loop.set("name", "Loop")
    loop.set("flags", "IsAutoLoop")
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def close(window):
    from Xlib import X, display, protocol
    d = display.Display()
    w = d.create_resource_object("window", window)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    d.flush()
    d.close()


def drawn(x, y, width, height, seconds):
    import time
    from Xlib import X, display
    d = display.Display()
    root = d.screen().root
    start = time.monotonic()
    while True:
        pixels = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        step = len(pixels) // (width * height)
        if pixels != pixels[:step] * (width * height):
            print(round(1000 * (time.monotonic() - start)))
            return
        if time.monotonic() - start > seconds:
            print("never")
            return
        time.sleep(0.005)


def changes(x, y, width, height, seconds):
    import time
    from Xlib import X, display
    d = display.Display()
    root = d.screen().root
    start = time.monotonic()
    last, count = None, 0
    while time.monotonic() - start < seconds:
        pixels = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        if last is not None and pixels != last:
            count += 1
        last = pixels
        time.sleep(0.002)
    print(f"{count / seconds:.0f}")


def sequence(seed, count, low1, high1, low2, high2):
    rng = random.Random(seed)
    for _ in range(count):
        print(rng.randint(low1, high1), rng.randint(low2, high2))


def main(args):
    if len(args) >= 3 and args[0] == "fill-take":
        fill_take(args[1], args[2:])
    elif len(args) == 2 and args[0] == "close":
        close(int(args[1], 0))
    elif len(args) == 6 and args[0] == "drawn":
        drawn(*(int(a) for a in args[1:5]), float(args[5]))
    elif len(args) == 6 and args[0] == "changes":
        changes(*(int(a) for a in args[1:5]), float(args[5]))
    elif len(args) == 7 and args[0] == "sequence":
        sequence(*(int(a) for a in args[1:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
