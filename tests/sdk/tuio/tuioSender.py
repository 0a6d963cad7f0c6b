#!/usr/bin/env python3
"""A TUIO tracker for tests: builds OSC 1.0 bundles byte by byte (socket + struct) and sends them
over UDP, so the client under test hears a sender that shares no code with it.

    tuioSender.py PORT FRAMES_JSON [--host HOST] [--separate]

FRAMES_JSON is a list; each item is one frame of a profile, sent as one bundle:
    {"profile": "2Dcur", "alive": [1, 2], "set": [[1, 0.5, 0.5, 0, 0, 0]], "fseq": 7,
     "source": "table@host", "order": ["set", "alive", "fseq"], "delayMs": 0}
  "2Dcur" set rows: session, x, y, x speed, y speed, acceleration
  "2Dobj" set rows: session, symbol, x, y, angle, x speed, y speed, rotation speed, accel, rotation accel
or a list of explicitly typed messages, one bundle:
    {"messages": [["/tuio/2Dcur", "sif", "set", 1, 0.5]]}
or raw bytes:  {"hex": "2362756e646c6500"}
--separate sends every message of a frame as a datagram of its own instead of a bundle.
"""
import json
import socket
import struct
import sys
import time


def osc_string(s):
    b = s.encode("utf-8") + b"\0"
    return b + b"\0" * ((4 - len(b) % 4) % 4)


def osc_message(address, types, args):
    out = osc_string(address) + osc_string("," + types)
    for t, a in zip(types, args):
        if t == "i":
            out += struct.pack(">i", int(a))
        elif t == "f":
            out += struct.pack(">f", float(a))
        elif t == "s":
            out += osc_string(str(a))
        else:
            raise ValueError("type tag not supported here: " + t)
    return out


def osc_bundle(elements):
    out = b"#bundle\0" + struct.pack(">Q", 1)  # time tag 1: immediately
    for e in elements:
        out += struct.pack(">i", len(e)) + e
    return out


def frame_messages(frame):
    if "messages" in frame:
        return [osc_message(m[0], m[1], m[2:]) for m in frame["messages"]]
    address = "/tuio/" + frame.get("profile", "2Dcur")
    ints = 1 if frame.get("profile", "2Dcur") == "2Dcur" else 2
    parts = {}
    if "source" in frame:
        parts["source"] = [osc_message(address, "ss", ["source", frame["source"]])]
    if "alive" in frame:
        ids = frame["alive"]
        parts["alive"] = [osc_message(address, "s" + "i" * len(ids), ["alive"] + ids)]
    rows = frame.get("set", [])
    parts["set"] = [osc_message(address, "s" + "i" * ints + "f" * (len(r) - ints), ["set"] + r) for r in rows]
    if "fseq" in frame:
        parts["fseq"] = [osc_message(address, "si", ["fseq", frame["fseq"]])]
    order = frame.get("order", ["source", "alive", "set", "fseq"])
    out = []
    for name in order:
        out.extend(parts.get(name, []))
    return out


def main():
    args = sys.argv[1:]
    host = "127.0.0.1"
    separate = False
    if "--host" in args:
        i = args.index("--host")
        host = args[i + 1]
        del args[i:i + 2]
    if "--separate" in args:
        separate = True
        args.remove("--separate")
    port = int(args[0])
    frames = json.loads(args[1])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for frame in frames:
        if frame.get("delayMs"):
            time.sleep(frame["delayMs"] / 1000.0)
        if "hex" in frame:
            sock.sendto(bytes.fromhex(frame["hex"]), (host, port))
            continue
        messages = frame_messages(frame)
        if separate:
            for m in messages:
                sock.sendto(m, (host, port))
        else:
            sock.sendto(osc_bundle(messages), (host, port))
    sock.close()


if __name__ == "__main__":
    main()
