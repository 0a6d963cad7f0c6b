#!/usr/bin/env python3
# Writes the seed inputs of the atlasFile target: small Atlas files in the format atlasTOC.h
# describes (one leaf with one chunk; a root with four leaves, one of them without a chunk).
import os, struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)

def box(lo, hi):
    return struct.pack("<6f", *lo, *hi)

def stub(lo, hi, level, children, chunk):
    return box(lo, hi) + struct.pack("<I4ii", level, *children, chunk)

def chunk(depth, lo, hi, points, indices, cells):
    data = b"".join(struct.pack("<H", v) for c in cells for v in c + [0xFFFF])
    return (struct.pack("<4I", depth, len(points), len(indices), len(data) // 2) + box(lo, hi) +
            b"".join(struct.pack("<3f", *p) for p in points) + b"".join(struct.pack("<H", i) for i in indices) + data)

def atlas(lo, hi, depth, stubs, chunks):
    return b"TATL" + struct.pack("<I", 1) + box(lo, hi) + struct.pack("<3I", depth, len(stubs), len(chunks)) + \
        b"".join(stubs) + b"".join(chunks)

square = [(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)]
one = atlas((0, 0, 0), (1, 1, 1), 1, [stub((0, 0, 0), (1, 1, 1), 0, [-1] * 4, 0)],
            [chunk(1, (0, 0, 0), (1, 1, 1), square, [0, 1, 2, 0, 2, 3], [[0, 3, 3]])])

def quad(ox, oy):
    return [(ox + x, oy + y, x + y) for (x, y, _) in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]]

stubs = [stub((0, 0, 0), (2, 2, 2), 0, [1, 2, 3, 4], -1)]
chunks = []
for k, (ox, oy) in enumerate([(0, 0), (1, 0), (0, 1), (1, 1)]):
    has = k != 3
    stubs.append(stub((ox, oy, 0), (ox + 1, oy + 1, 2), 1, [-1] * 4, len(chunks) if has else -1))
    if has:
        chunks.append(chunk(2, (ox, oy, 0), (ox + 1, oy + 1, 2), quad(ox, oy), [0, 1, 2, 0, 2, 3],
                            [[0], [0, 3], [3], [3, 0]]))
four = atlas((0, 0, 0), (2, 2, 2), 2, stubs, chunks)

for name, data in [("oneChunk", one), ("fourLeaves", four)]:
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
