#!/usr/bin/env python3
# Writes the seed inputs of the terrainFile target: pieces (2-byte big-endian length, bytes) of a
# terrain header and its 16-bit grayscale PNG height map.
import os, struct, zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)

def png16(w, h, height):
    rows = b"".join(b"\0" + b"".join(struct.pack(">H", height(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

def piece(b):
    return struct.pack(">H", min(len(b), 0xffff)) + b[:0xffff]

def write(name, header, png):
    with open(os.path.join(here, name), "wb") as f:
        f.write(piece(header.encode()) + piece(png))

write("flat", "terrain 1\nheightMap t.png\nsquareSize 8\n", png16(256, 256, lambda x, y: 1000))
write("ramp", "terrain 1\nheightMap t.png\nsquareSize 2\nheightScale 0.5\nmaterial grass\nempty 3 4\nempty 10 10 5 2\n",
      png16(256, 256, lambda x, y: (x * 7 + y * 3) % 65536))
write("small", "terrain 1\nheightMap t.png\nsquareSize 8\n", png16(16, 16, lambda x, y: x))
