#!/usr/bin/env python3
"""Writes the seed corpus of the tuioDatagram target: tracker frames as the tests send them.

Each input is a run of datagrams, each a 2-byte big-endian length and its bytes.
    python3 tests/fuzz/tuioDatagram/makeCorpus.py tests/fuzz/tuioDatagram/corpus
"""
import os
import struct
import sys


def osc_string(s):
    b = s.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)


def message(address, *args):
    tags, body = ",", b""
    for a in args:
        if isinstance(a, str):
            tags, body = tags + "s", body + osc_string(a)
        elif isinstance(a, float):
            tags, body = tags + "f", body + struct.pack(">f", a)
        else:
            tags, body = tags + "i", body + struct.pack(">i", a)
    return osc_string(address) + osc_string(tags) + body


def bundle(*elements):
    out = b"#bundle\0" + b"\0\0\0\0\0\0\0\1"
    for e in elements:
        out += struct.pack(">i", len(e)) + e
    return out


def cursor_frame(alive, sets, fseq):
    msgs = [message("/tuio/2Dcur", "source", "tracker@localhost"), message("/tuio/2Dcur", "alive", *alive)]
    msgs += [message("/tuio/2Dcur", "set", s, x, y, 0.0, 0.0, 0.0) for s, x, y in sets]
    msgs.append(message("/tuio/2Dcur", "fseq", fseq))
    return bundle(*msgs)


def object_frame(alive, sets, fseq):
    msgs = [message("/tuio/2Dobj", "alive", *alive)]
    msgs += [message("/tuio/2Dobj", "set", s, sym, x, y, a, 0.0, 0.0, 0.0, 0.0, 0.0) for s, sym, x, y, a in sets]
    msgs.append(message("/tuio/2Dobj", "fseq", fseq))
    return bundle(*msgs)


def run(*datagrams):
    return b"".join(struct.pack(">H", len(d)) + d for d in datagrams)


SEEDS = {
    "touch-move-lift": run(cursor_frame([1], [(1, 0.5, 0.5)], 1), cursor_frame([1], [(1, 0.25, 0.75)], 2),
                           cursor_frame([], [], 3)),
    "two-fingers": run(cursor_frame([1, 2], [(1, 0.1, 0.1), (2, 0.9, 0.9)], 10), cursor_frame([2], [], 11)),
    "object-place-turn-remove": run(object_frame([3], [(3, 9, 0.5, 0.5, 1.0)], 5),
                                    object_frame([3], [(3, 9, 0.5, 0.5, 2.0)], 6), object_frame([], [], 7)),
    "separate-datagrams": run(message("/tuio/2Dcur", "alive", 4), message("/tuio/2Dcur", "set", 4, 0.5, 0.5, 0.0, 0.0, 0.0),
                              message("/tuio/2Dcur", "fseq", -1)),
    "late-frame": run(cursor_frame([5], [(5, 0.5, 0.5)], 100), cursor_frame([5], [(5, 0.6, 0.5)], 50)),
    "nested-bundle": run(bundle(cursor_frame([6], [(6, 0.3, 0.3)], 1))),
    "other-addresses": run(bundle(message("/tuio/2Dblb", "alive", 3), message("/some/other/app", 1.0))),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
