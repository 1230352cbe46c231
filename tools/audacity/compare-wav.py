#!/usr/bin/env python3
"""Compares two WAV files (16- or 32-bit integer, or 32-bit float) sample by sample, channel by channel;
exits with 1 when they differ in length or in any sample.

    tools/audacity/compare-wav.py exported.wav rendered.wav
"""
import struct, sys, math

def read_wav(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
        body = data[pos+8:pos+8+size]
        if cid == b'fmt ':
            tag, ch, rate, _, align, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, ch, rate, bits)
        elif cid == b'data':
            frames = body
        pos += 8 + size + (size & 1)
    tag, ch, rate, bits = fmt
    if tag == 3 and bits == 32:
        vals = struct.unpack('<%df' % (len(frames) // 4), frames)
    elif tag == 1 and bits == 16:
        vals = [v / 32768.0 for v in struct.unpack('<%dh' % (len(frames) // 2), frames)]
    elif tag == 1 and bits == 32:
        vals = [v / 2147483648.0 for v in struct.unpack('<%di' % (len(frames) // 4), frames)]
    else:
        raise SystemExit(f'{path}: unsupported format {fmt}')
    return fmt, [vals[c::ch] for c in range(ch)]

(fa, a), (fb, b) = read_wav(sys.argv[1]), read_wav(sys.argv[2])
print(f'{sys.argv[1]}: {fa}, {len(a[0])} frames; {sys.argv[2]}: {fb}, {len(b[0])} frames')
same = len(a) == len(b) and all(len(x) == len(y) for x, y in zip(a, b))
for c, (x, y) in enumerate(zip(a, b)):
    n = min(len(x), len(y))
    diffs = [abs(x[i] - y[i]) for i in range(n)]
    unequal = sum(1 for d in diffs if d != 0)
    peak = max(abs(v) for v in x[:n]) if n else 0
    maxd = max(diffs) if diffs else 0
    db = 20 * math.log10(maxd) if maxd > 0 else float('-inf')
    print(f'  channel {c}: {n} frames compared, {unequal} differ, largest difference {maxd:.3g} ({db:.1f} dBFS), peak {peak:.3f}')
    same = same and unequal == 0
print('IDENTICAL' if same else 'DIFFERENT')
sys.exit(0 if same else 1)
