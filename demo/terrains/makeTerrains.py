#!/usr/bin/env python3
# Makes the demo's height maps (16-bit grayscale PNGs): "meadow.png" for the legacy terrain
# (256 x 256, rolling hills around a flat middle where the mission's things stand) and
# "ridge.png" for the Atlas terrain (65 x 65). The Atlas file is then made from it with
#   build/engine/atlasBuild demo/terrains/ridge.png demo/terrains/ridge.atlas --square-size 4 \
#       --height-scale 0.001 --chunk-squares 16 --collision-depth 3
import math, os, struct, zlib

here = os.path.dirname(os.path.abspath(__file__))

def png16(path, w, h, height):
    rows = b"".join(b"\0" + b"".join(struct.pack(">H", max(0, min(65535, int(height(x, y))))) for x in range(w))
                    for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

def meadow(x, y):
    # 1000 units (10 m at the header's scale) in the middle, hills rising towards the edges.
    d = math.hypot(x - 128, y - 128) / 128
    hills = 600 * math.sin(x * 0.11) * math.cos(y * 0.07) + 400 * math.sin((x + y) * 0.05)
    return 1000 + max(0.0, d - 0.25) * (2500 + hills)

def ridge(x, y):
    return 8000 + 6000 * math.exp(-((x - 32) / 12.0) ** 2) + 1500 * math.sin(y * 0.2)

png16(os.path.join(here, "meadow.png"), 256, 256, meadow)
png16(os.path.join(here, "ridge.png"), 65, 65, ridge)
