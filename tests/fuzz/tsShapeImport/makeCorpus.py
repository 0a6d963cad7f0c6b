#!/usr/bin/env python3
"""Writes the seed corpus of the model-reader fuzz target: the tests' and the demo's models whose
buffers are inside the file, each behind its format byte (0 glTF, 1 GLB, 2 COLLADA, 3 OBJ), and
the skinned arm as a GLB. Run from this folder: python3 makeCorpus.py"""
import base64
import json
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
MODELS = os.path.join(ROOT, "tests", "engine", "source", "ts", "models")
PROPS = os.path.join(ROOT, "demo", "shapes", "props")


def seed(name, kind, data):
    os.makedirs("corpus", exist_ok=True)
    with open(os.path.join("corpus", name), "wb") as f:
        f.write(bytes([kind]) + data)


def glb(gltf_text):
    """The same model as one binary file: the JSON chunk, then the buffer as the BIN chunk."""
    doc = json.loads(gltf_text)
    uri = doc["buffers"][0].pop("uri")
    blob = base64.b64decode(uri.split(",", 1)[1])
    js = json.dumps(doc).encode()
    js += b" " * (-len(js) % 4)
    blob += b"\0" * (-len(blob) % 4)
    body = struct.pack("<I4s", len(js), b"JSON") + js + struct.pack("<I4s", len(blob), b"BIN\0") + blob
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def read(*path):
    with open(os.path.join(*path), "rb") as f:
        return f.read()


seed("arm.gltf", 0, read(MODELS, "arm.gltf"))
seed("rock.gltf", 0, read(PROPS, "rock.gltf"))
seed("column.gltf", 0, read(PROPS, "column.gltf"))
seed("arm.glb", 1, glb(read(MODELS, "arm.gltf").decode()))
seed("chest.dae", 2, read(MODELS, "chest.dae"))
seed("chest.obj", 3, read(MODELS, "chest.obj"))
