#!/usr/bin/env python3
"""Compares the samples of WAV files as the pipeline tests need it (Python's standard library only).

  samples.py same A B        exit 0 when A and B hold the same channels, rate and samples, bit for bit
  samples.py differ A B      exit 0 when A and B have the same shape but their samples differ
  samples.py aligned REF REC exit 0 when REC holds REF bit for bit somewhere after a stretch of
                             silence (a real-time graph starts recording before the voice arrives and
                             goes on after it); prints where, or how far apart the two are when not

Each prints one line saying what it found. Reads 16-bit and 24-bit integer and 32-bit float WAV files,
plain or WAVE_FORMAT_EXTENSIBLE, and compares float samples (integers scaled by 2^-(bits-1)).
"""

import math
import struct
import sys
from array import array

PCM, FLOAT, EXTENSIBLE = 1, 3, 0xFFFE


def read_wav(path):
    """Returns (channels, rate, frames), frames being one array('f') per channel."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        start = pos + 8
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, start)
            if fmt[0] == EXTENSIBLE and size >= 40:
                fmt = (struct.unpack_from("<H", data, start + 24)[0],) + fmt[1:]
        elif chunk == b"data":
            # Writers that stream (and are stopped by a signal) may leave the size unset.
            end = len(data) if size in (0, 0xFFFFFFFF) else min(len(data), start + size)
            body = data[start:end]
        pos = start + size + (size & 1)
    if fmt is None or body is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag == FLOAT and bits == 32:
        samples = array("f")
        samples.frombytes(body[: len(body) // 4 * 4])
    elif tag == PCM and bits in (16, 24):
        width = bits // 8
        count = len(body) // width
        scale = 1.0 / (1 << (bits - 1))
        if bits == 16:
            ints = struct.unpack_from(f"<{count}h", body)
        else:
            ints = [int.from_bytes(body[i * 3:i * 3 + 3], "little", signed=True) for i in range(count)]
        samples = array("f", (v * scale for v in ints))
    else:
        raise SystemExit(f"{path}: format {tag} with {bits} bits is not read here")
    frames = len(samples) // channels
    return channels, rate, [samples[c::channels][:frames] for c in range(channels)]


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y and not (math.isnan(x) and math.isnan(y)):
            return i
    return None


def peak_difference(a, b):
    return max((abs(x - y) for x, y in zip(a, b)), default=0.0)


def decibels(v):
    return "-inf" if v == 0 else f"{20 * math.log10(v):.1f}"


def same(a_path, b_path, want_same):
    ca, ra, a = read_wav(a_path)
    cb, rb, b = read_wav(b_path)
    if (ca, ra, len(a[0])) != (cb, rb, len(b[0])):
        print(f"different shapes: {ca} ch {ra} Hz {len(a[0])} frames against {cb} ch {rb} Hz {len(b[0])} frames")
        return 1
    for c in range(ca):
        i = first_difference(a[c], b[c])
        if i is not None:
            peak = peak_difference(a[c], b[c])
            print(f"channel {c} first differs at frame {i} ({a[c][i]!r} against {b[c][i]!r}); "
                  f"peak difference {peak:.3g} ({decibels(peak)} dBFS)")
            return 1 if want_same else 0
    print(f"the same: {ca} ch, {ra} Hz, {len(a[0])} frames, bit for bit")
    return 0 if want_same else 1


def aligned(ref_path, rec_path):
    cr, rr, ref = read_wav(ref_path)
    cc, rc, rec = read_wav(rec_path)
    if (cr, rr) != (cc, rc):
        print(f"different formats: {cr} ch {rr} Hz against {cc} ch {rc} Hz")
        return 1
    # Where the voice starts in the reference: its first sample that is not silence.
    start = next((i for i, v in enumerate(ref[0]) if v != 0.0), None)
    if start is None:
        print("the reference is silent")
        return 1
    probe = ref[0][start:start + 64]
    candidates = [j for j, v in enumerate(rec[0]) if v == probe[0]]
    for j in candidates:
        lag = j - start
        if lag < 0 or rec[0][j:j + len(probe)] != probe:
            continue
        n = len(ref[0])
        if lag + n > len(rec[0]):
            print(f"the recording holds the voice from frame {lag} but stops {lag + n - len(rec[0])} frames early")
            return 1
        silent_before = all(v == 0.0 for c in range(cc) for v in rec[c][:lag])
        for c in range(cr):
            i = first_difference(ref[c], rec[c][lag:lag + n])
            if i is not None:
                peak = peak_difference(ref[c], rec[c][lag:lag + n])
                print(f"aligned at frame {lag}; channel {c} first differs at frame {i}; "
                      f"peak difference {peak:.3g} ({decibels(peak)} dBFS)")
                return 1
        if not silent_before:
            print(f"the voice is in the recording from frame {lag}, but what comes before it is not silence")
            return 1
        print(f"the same, bit for bit: all {n} frames of {cr} ch from frame {lag} of the recording "
              f"(silence before them)")
        return 0
    # Not found sample for sample: say how far apart the two are where the voice starts above
    # -40 dBFS in each, which is how a listener would line them up.
    def onset(x):
        return next((i for i, v in enumerate(x) if abs(v) > 0.01), None)
    i, j = onset(ref[0]), onset(rec[0])
    if i is None or j is None:
        print("no voice found in the recording")
        return 1
    lag = j - i
    n = min(len(ref[0]), len(rec[0]) - lag) if lag >= 0 else 0
    peak = peak_difference(ref[0][:n], rec[0][lag:lag + n]) if n > 0 else float("nan")
    print(f"not found bit for bit; lined up by onset at frame {lag}, the peak difference over {n} frames "
          f"is {peak:.3g} ({decibels(peak)} dBFS)")
    return 1


def main(argv):
    if len(argv) == 4 and argv[1] in ("same", "differ"):
        return same(argv[2], argv[3], argv[1] == "same")
    if len(argv) == 4 and argv[1] == "aligned":
        return aligned(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
