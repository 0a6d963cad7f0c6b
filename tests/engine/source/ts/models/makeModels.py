#!/usr/bin/env python3
"""Writes the model fixtures of the shape tests: one small chest as glTF 2.0 (chest.gltf with
chest.bin), COLLADA (chest.dae) and Wavefront OBJ (chest.obj with chest.mtl).

The chest, Y-up with its front toward +Z as the formats have it (units are metres):
  Chest        a body box and a metal band box (two materials), 24 triangles
    Lid        at (0, 0.6, -0.5): the hinge at the back top; a 12-triangle box reaching forward
    mount0     at (0, 0.7, 0)
  Collision-1  a marker node
    ChestHull  a 12-triangle box around the body
  Chest_LOD1   one 12-triangle box: the chest's second level
arm.gltf is a skinned two-bone arm (see write_arm). The glTF and COLLADA files animate "open" (1 s): the Lid turns about X from 0 through -45
degrees (0.5 s) to -90 degrees (1 s), lifting its front edge. OBJ has no hierarchy or
animation: its objects are Chest, Lid and Col-1.

Run it from this folder to write the files again: python3 makeModels.py
"""
import base64
import json
import math
import struct

NODES = [
    # name, parent, translation, meshes [(min, max, material)]
    ("Chest", None, (0, 0, 0), [((-0.5, 0, -0.4), (0.5, 0.6, 0.4), 0), ((-0.52, 0.25, -0.42), (0.52, 0.35, 0.42), 1)]),
    ("Lid", 0, (0, 0.6, -0.5), [((-0.5, 0, 0), (0.5, 0.1, 1.0), 0)]),
    ("mount0", 0, (0, 0.7, 0), []),
    ("Collision-1", None, (0, 0, 0), []),
    ("ChestHull", 3, (0, 0, 0), [((-0.55, 0, -0.45), (0.55, 0.7, 0.45), 0)]),
    ("Chest_LOD1", None, (0, 0, 0), [((-0.5, 0, -0.4), (0.5, 0.7, 0.4), 0)]),
]
MATERIALS = [("base.wood", "wood.png"), ("base.metal", None)]
KEY_TIMES = [0.0, 0.5, 1.0]
KEY_ANGLES = [0.0, -45.0, -90.0]   # degrees about X


def box(lo, hi):
    """24 vertices (positions, normals, uvs) and 12 triangles, counter-clockwise from outside."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    faces = [
        ((1, 0, 0), [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)]),
        ((-1, 0, 0), [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)]),
        ((0, 1, 0), [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)]),
        ((0, -1, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]),
        ((0, 0, 1), [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]),
        ((0, 0, -1), [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)]),
    ]
    pos, nrm, uv, idx = [], [], [], []
    for n, corners in faces:
        base = len(pos)
        for k, c in enumerate(corners):
            pos.append(c)
            nrm.append(n)
            uv.append([(0, 0), (1, 0), (1, 1), (0, 1)][k])
        idx += [base, base + 1, base + 2, base, base + 2, base + 3]
    return pos, nrm, uv, idx


def rotation_x(deg):
    h = math.radians(deg) / 2
    return (math.sin(h), 0.0, 0.0, math.cos(h))


def matrix(t, deg=0.0):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [1, 0, 0, t[0], 0, c, -s, t[1], 0, s, c, t[2], 0, 0, 0, 1]


# ---- glTF ----------------------------------------------------------------------------------
def write_gltf():
    blob = bytearray()
    views, accessors = [], []

    def add(data, fmt, count, kind, comp, target=None, minmax=None):
        while len(blob) % 4:
            blob.append(0)
        off = len(blob)
        for d in data:
            blob.extend(struct.pack(fmt, *d) if isinstance(d, tuple) else struct.pack(fmt, d))
        view = {"buffer": 0, "byteOffset": off, "byteLength": len(blob) - off}
        if target:
            view["target"] = target
        views.append(view)
        acc = {"bufferView": len(views) - 1, "componentType": comp, "count": count, "type": kind}
        if minmax:
            acc["min"], acc["max"] = minmax
        accessors.append(acc)
        return len(accessors) - 1

    meshes, nodes = [], []
    for name, parent, t, parts in NODES:
        node = {"name": name}
        if t != (0, 0, 0):
            node["translation"] = list(t)
        if parts:
            prims = []
            for lo, hi, mat in parts:
                pos, nrm, uv, idx = box(lo, hi)
                prims.append({
                    "attributes": {
                        "POSITION": add(pos, "<3f", len(pos), "VEC3", 5126, 34962, (list(lo), list(hi))),
                        "NORMAL": add(nrm, "<3f", len(nrm), "VEC3", 5126, 34962),
                        "TEXCOORD_0": add(uv, "<2f", len(uv), "VEC2", 5126, 34962),
                    },
                    "indices": add(idx, "<H", len(idx), "SCALAR", 5123, 34963),
                    "material": mat,
                })
            meshes.append({"name": name + "Mesh", "primitives": prims})
            node["mesh"] = len(meshes) - 1
        nodes.append(node)
    for i, (_, parent, _, _) in enumerate(NODES):
        if parent is not None:
            nodes[parent].setdefault("children", []).append(i)
    roots = [i for i, n in enumerate(NODES) if n[1] is None]

    times = add(KEY_TIMES, "<f", len(KEY_TIMES), "SCALAR", 5126, None, ([KEY_TIMES[0]], [KEY_TIMES[-1]]))
    rots = add([rotation_x(a) for a in KEY_ANGLES], "<4f", len(KEY_ANGLES), "VEC4", 5126)
    doc = {
        "asset": {"version": "2.0", "generator": "makeModels.py"},
        "scene": 0,
        "scenes": [{"name": "ChestScene", "nodes": roots}],
        "nodes": nodes,
        "meshes": meshes,
        "materials": [
            {"name": "base.wood", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
            {"name": "base.metal", "pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.5, 0.6, 1]}},
        ],
        "textures": [{"source": 0}],
        "images": [{"uri": "wood.png"}],
        "animations": [{
            "name": "open",
            "samplers": [{"input": times, "output": rots, "interpolation": "LINEAR"}],
            "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}],
        }],
        "buffers": [{"uri": "chest.bin", "byteLength": len(blob)}],
        "bufferViews": views,
        "accessors": accessors,
    }
    with open("chest.bin", "wb") as f:
        f.write(blob)
    with open("chest.gltf", "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


# ---- COLLADA -------------------------------------------------------------------------------
def write_dae():
    geoms, node_xml = [], {}
    for i, (name, parent, t, parts) in enumerate(NODES):
        if not parts:
            continue
        pos, nrm, uvs, tris = [], [], [], []
        for lo, hi, mat in parts:
            p, n, uv, idx = box(lo, hi)
            base = len(pos)
            pos += p
            nrm += n
            uvs += uv
            tris.append((mat, [base + k for k in idx]))
        src = lambda ident, data: (
            f'<source id="{ident}"><float_array id="{ident}-a" count="{3 * len(data)}">'
            + " ".join("%g %g %g" % v for v in data)
            + f'</float_array><technique_common><accessor source="#{ident}-a" count="{len(data)}" stride="3">'
            '<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>'
            "</accessor></technique_common></source>")
        body = src(f"{name}-pos", pos) + src(f"{name}-nrm", nrm)
        body += (f'<source id="{name}-uv"><float_array id="{name}-uv-a" count="{2 * len(uvs)}">'
                 + " ".join("%g %g" % v for v in uvs)
                 + f'</float_array><technique_common><accessor source="#{name}-uv-a" count="{len(uvs)}" stride="2">'
                 '<param name="S" type="float"/><param name="T" type="float"/></accessor></technique_common></source>')
        body += f'<vertices id="{name}-vtx"><input semantic="POSITION" source="#{name}-pos"/></vertices>'
        for mat, idx in tris:
            p = " ".join(f"{k} {k} {k}" for k in idx)
            body += (f'<triangles material="m{mat}" count="{len(idx) // 3}">'
                     f'<input semantic="VERTEX" source="#{name}-vtx" offset="0"/>'
                     f'<input semantic="NORMAL" source="#{name}-nrm" offset="1"/>'
                     f'<input semantic="TEXCOORD" source="#{name}-uv" offset="2" set="0"/><p>{p}</p></triangles>')
        geoms.append(f'<geometry id="{name}-geo" name="{name}"><mesh>{body}</mesh></geometry>')
        binds = "".join(f'<instance_material symbol="m{m}" target="#mat{m}">'
                        '<bind_vertex_input semantic="UV" input_semantic="TEXCOORD" input_set="0"/></instance_material>'
                        for m in sorted({m for m, _ in tris}))
        node_xml[i] = (f'<instance_geometry url="#{name}-geo"><bind_material><technique_common>{binds}'
                       "</technique_common></bind_material></instance_geometry>")

    def node(i):
        name, _, t, _ = NODES[i]
        kids = "".join(node(k) for k, n in enumerate(NODES) if n[1] == i)
        m = " ".join("%g" % v for v in matrix(t))
        return f'<node id="{name}" name="{name}" sid="{name}"><matrix sid="transform">{m}</matrix>{node_xml.get(i, "")}{kids}</node>'

    roots = "".join(node(i) for i, n in enumerate(NODES) if n[1] is None)
    lid_t = NODES[1][2]
    mats = " ".join(" ".join("%g" % v for v in matrix(lid_t, a)) for a in KEY_ANGLES)
    anim = (
        '<animation id="open" name="open">'
        f'<source id="open-in"><float_array id="open-in-a" count="3">{" ".join("%g" % t for t in KEY_TIMES)}</float_array>'
        '<technique_common><accessor source="#open-in-a" count="3" stride="1"><param name="TIME" type="float"/></accessor></technique_common></source>'
        f'<source id="open-out"><float_array id="open-out-a" count="48">{mats}</float_array>'
        '<technique_common><accessor source="#open-out-a" count="3" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>'
        '<source id="open-interp"><Name_array id="open-interp-a" count="3">LINEAR LINEAR LINEAR</Name_array>'
        '<technique_common><accessor source="#open-interp-a" count="3" stride="1"><param name="INTERPOLATION" type="name"/></accessor></technique_common></source>'
        '<sampler id="open-sampler"><input semantic="INPUT" source="#open-in"/><input semantic="OUTPUT" source="#open-out"/>'
        '<input semantic="INTERPOLATION" source="#open-interp"/></sampler>'
        '<channel source="#open-sampler" target="Lid/transform"/></animation>')
    def effect(i, texture):
        if not texture:
            return (f'<effect id="fx{i}"><profile_COMMON><technique sid="common"><lambert><diffuse>'
                    "<color>0.5 0.5 0.6 1</color></diffuse></lambert></technique></profile_COMMON></effect>")
        return (f'<effect id="fx{i}"><profile_COMMON>'
                f'<newparam sid="img{i}-surface"><surface type="2D"><init_from>img{i}</init_from></surface></newparam>'
                f'<newparam sid="img{i}-sampler"><sampler2D><source>img{i}-surface</source></sampler2D></newparam>'
                f'<technique sid="common"><lambert><diffuse><texture texture="img{i}-sampler" texcoord="UV"/>'
                "</diffuse></lambert></technique></profile_COMMON></effect>")
    effects = "".join(effect(i, tex) for i, (_, tex) in enumerate(MATERIALS))
    images = "".join(f'<image id="img{i}"><init_from>{tex}</init_from></image>'
                     for i, (_, tex) in enumerate(MATERIALS) if tex)
    materials = "".join(f'<material id="mat{i}" name="{n}"><instance_effect url="#fx{i}"/></material>'
                        for i, (n, _) in enumerate(MATERIALS))
    doc = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
           '<asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>\n'
           f"<library_images>{images}</library_images>\n<library_effects>{effects}</library_effects>\n<library_materials>{materials}</library_materials>\n"
           f'<library_geometries>{"".join(geoms)}</library_geometries>\n'
           f"<library_animations>{anim}</library_animations>\n"
           f'<library_visual_scenes><visual_scene id="ChestScene" name="ChestScene">{roots}</visual_scene></library_visual_scenes>\n'
           '<scene><instance_visual_scene url="#ChestScene"/></scene>\n</COLLADA>\n')
    with open("chest.dae", "w") as f:
        f.write(doc)


# ---- OBJ -----------------------------------------------------------------------------------
def write_obj():
    lines = ["# the chest without hierarchy or animation: written by makeModels.py", "mtllib chest.mtl"]
    nv = 0
    objects = [("Chest", NODES[0]), ("Lid", NODES[1]), ("Col-1", NODES[4])]
    for oname, (_, _, t, parts) in objects:
        lines.append(f"o {oname}")
        for lo, hi, mat in parts:
            pos, nrm, uv, idx = box(lo, hi)
            lines += ["v %g %g %g" % (p[0] + t[0], p[1] + t[1], p[2] + t[2]) for p in pos]
            lines += ["vn %g %g %g" % n for n in nrm]
            lines += ["vt %g %g" % u for u in uv]
            lines.append(f"usemtl {MATERIALS[mat][0]}")
            for k in range(0, len(idx), 3):
                a, b, c = (nv + idx[k + j] + 1 for j in range(3))
                lines.append(f"f {a}/{a}/{a} {b}/{b}/{b} {c}/{c}/{c}")
            nv += len(pos)
    with open("chest.obj", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open("chest.mtl", "w") as f:
        f.write("newmtl base.wood\nKd 0.6 0.5 0.4\nmap_Kd wood.png\n\nnewmtl base.metal\nKd 0.5 0.5 0.6\n")


# ---- a skinned arm (glTF) -------------------------------------------------------------------
def write_arm():
    """arm.gltf: a two-bone arm, Upper at the origin and Lower 1 m up, skinning a strip of six
    vertices from 0 to 2 m (weights: all Upper at the bottom, half and half in the middle, all
    Lower at the top); "bend" turns Lower 90 degrees about Z in 1 s."""
    blob = bytearray()
    views, accessors = [], []

    def add(data, fmt, kind, comp, target=None, minmax=None):
        while len(blob) % 4:
            blob.append(0)
        off = len(blob)
        for d in data:
            blob.extend(struct.pack(fmt, *d) if isinstance(d, tuple) else struct.pack(fmt, d))
        view = {"buffer": 0, "byteOffset": off, "byteLength": len(blob) - off}
        if target:
            view["target"] = target
        views.append(view)
        acc = {"bufferView": len(views) - 1, "componentType": comp, "count": len(data), "type": kind}
        if minmax:
            acc["min"], acc["max"] = minmax
        accessors.append(acc)
        return len(accessors) - 1

    pos = [(-0.1, 0, 0), (0.1, 0, 0), (-0.1, 1, 0), (0.1, 1, 0), (-0.1, 2, 0), (0.1, 2, 0)]
    idx = [0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4]
    joints = [(0, 0, 0, 0)] * 2 + [(0, 1, 0, 0)] * 2 + [(1, 0, 0, 0)] * 2
    weights = [(1, 0, 0, 0)] * 2 + [(0.5, 0.5, 0, 0)] * 2 + [(1, 0, 0, 0)] * 2
    prim = {"attributes": {
        "POSITION": add(pos, "<3f", "VEC3", 5126, 34962, ([-0.1, 0, 0], [0.1, 2, 0])),
        "JOINTS_0": add(joints, "<4H", "VEC4", 5123, 34962),
        "WEIGHTS_0": add(weights, "<4f", "VEC4", 5126, 34962)},
        "indices": add(idx, "<H", "SCALAR", 5123, 34963)}
    ibm = add([tuple([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]),
               tuple([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1])], "<16f", "MAT4", 5126)
    times = add([0.0, 1.0], "<f", "SCALAR", 5126, None, ([0.0], [1.0]))
    h = math.radians(90) / 2
    rots = add([(0, 0, 0, 1), (0, 0, math.sin(h), math.cos(h))], "<4f", "VEC4", 5126)
    doc = {
        "asset": {"version": "2.0", "generator": "makeModels.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, 3]}],
        "nodes": [{"name": "Rig", "children": [1]},
                  {"name": "Upper", "children": [2]},
                  {"name": "Lower", "translation": [0, 1, 0]},
                  {"name": "ArmMesh", "mesh": 0, "skin": 0}],
        "meshes": [{"name": "Strip", "primitives": [prim]}],
        "skins": [{"joints": [1, 2], "inverseBindMatrices": ibm}],
        "animations": [{"name": "bend", "samplers": [{"input": times, "output": rots, "interpolation": "LINEAR"}],
                        "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]}],
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(blob)).decode()}],
        "bufferViews": views,
        "accessors": accessors,
    }
    with open("arm.gltf", "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write_arm()
    write_gltf()
    write_dae()
    write_obj()
