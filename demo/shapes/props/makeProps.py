#!/usr/bin/env python3
"""Writes the demo's static props as glTF 2.0 files with their buffers inside (data URIs), the
form modelling tools export. Y-up, front toward +Z, metres.

  rock.gltf    a rough 20-sided rock, 1.2 m across; its collision mesh "Col-1" is the same
               shape, a little smaller
  column.gltf  an eight-sided column 3 m high ("Column", 28 triangles) with a box as its
               second level ("Column_LOD1") and a box hull under "Collision-1"

Run it from this folder to write the files again: python3 makeProps.py
"""
import base64
import json
import math
import struct


class Gltf:
    def __init__(self):
        self.blob = bytearray()
        self.views, self.accessors, self.meshes, self.nodes = [], [], [], []

    def add(self, data, fmt, kind, comp, target=None, minmax=None):
        while len(self.blob) % 4:
            self.blob.append(0)
        off = len(self.blob)
        for d in data:
            self.blob.extend(struct.pack(fmt, *d) if isinstance(d, tuple) else struct.pack(fmt, d))
        view = {"buffer": 0, "byteOffset": off, "byteLength": len(self.blob) - off}
        if target:
            view["target"] = target
        self.views.append(view)
        acc = {"bufferView": len(self.views) - 1, "componentType": comp, "count": len(data), "type": kind}
        if minmax:
            acc["min"], acc["max"] = minmax
        self.accessors.append(acc)
        return len(self.accessors) - 1

    def mesh(self, name, pos, idx, material=0):
        """Flat-shaded: every triangle gets its own three vertices and its face normal."""
        p, n = [], []
        for k in range(0, len(idx), 3):
            a, b, c = (pos[idx[k + j]] for j in range(3))
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            nn = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            ln = math.sqrt(sum(x * x for x in nn)) or 1.0
            for q in (a, b, c):
                p.append(tuple(q))
                n.append(tuple(x / ln for x in nn))
        lo = [min(q[i] for q in p) for i in range(3)]
        hi = [max(q[i] for q in p) for i in range(3)]
        prim = {
            "attributes": {
                "POSITION": self.add(p, "<3f", "VEC3", 5126, 34962, (lo, hi)),
                "NORMAL": self.add(n, "<3f", "VEC3", 5126, 34962),
            },
            "indices": self.add(list(range(len(p))), "<H", "SCALAR", 5123, 34963),
            "material": material,
        }
        self.meshes.append({"name": name, "primitives": [prim]})
        return len(self.meshes) - 1

    def node(self, name, mesh=None, children=None, translation=None):
        n = {"name": name}
        if mesh is not None:
            n["mesh"] = mesh
        if children:
            n["children"] = children
        if translation:
            n["translation"] = translation
        self.nodes.append(n)
        return len(self.nodes) - 1

    def write(self, path, roots, materials):
        doc = {
            "asset": {"version": "2.0", "generator": "makeProps.py"},
            "scene": 0,
            "scenes": [{"nodes": roots}],
            "nodes": self.nodes,
            "meshes": self.meshes,
            "materials": [{"name": m, "pbrMetallicRoughness": {"baseColorFactor": c}} for m, c in materials],
            "buffers": [{"byteLength": len(self.blob),
                         "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(self.blob)).decode()}],
            "bufferViews": self.views,
            "accessors": self.accessors,
        }
        with open(path, "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


def box(lo, hi):
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    pos = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0), (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    idx = [0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7]
    return pos, idx


def rock():
    t = (1 + math.sqrt(5)) / 2
    base = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
            (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    faces = [0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
             3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1]
    # A fixed roughness, so the file is the same each time it is written.
    bumps = [1.0, 0.86, 1.08, 0.93, 1.0, 0.9, 1.05, 0.95, 0.88, 1.1, 0.97, 0.92]
    r = 0.6 / math.sqrt(1 + t * t)
    shape = [(x * r * b, (y * r * b) * 0.7 + 0.4, z * r * b) for (x, y, z), b in zip(base, bumps)]
    hull = [(x * 0.95, (y - 0.4) * 0.95 + 0.4, z * 0.95) for x, y, z in shape]
    g = Gltf()
    col = g.node("Col-1", g.mesh("RockHull", hull, faces))
    top = g.node("Rock", g.mesh("RockMesh", shape, faces))
    g.write("rock.gltf", [top, col], [("base.rock", [0.45, 0.42, 0.4, 1])])


def column():
    pos, idx = [], []
    for k in range(8):
        a = 2 * math.pi * k / 8
        pos += [(0.3 * math.cos(a), 0.0, 0.3 * math.sin(a)), (0.3 * math.cos(a), 3.0, 0.3 * math.sin(a))]
    for k in range(8):
        a, b = 2 * k, 2 * ((k + 1) % 8)
        idx += [a, a + 1, b + 1, a, b + 1, b]
    for k in range(1, 7):   # the caps
        idx += [0, 2 * k, 2 * (k + 1), 1, 2 * (k + 1) + 1, 2 * k + 1]
    g = Gltf()
    lod0 = g.node("Column", g.mesh("ColumnMesh", pos, idx))
    lod1 = g.node("Column_LOD1", g.mesh("ColumnBox", *box((-0.3, 0, -0.3), (0.3, 3.0, 0.3))))
    hull = g.node("ColumnHull", g.mesh("ColumnHullMesh", *box((-0.3, 0, -0.3), (0.3, 3.0, 0.3))))
    col = g.node("Collision-1", children=[hull])
    g.write("column.gltf", [lod0, lod1, col], [("base.stone", [0.8, 0.78, 0.72, 1])])


if __name__ == "__main__":
    rock()
    column()
