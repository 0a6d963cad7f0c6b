#!/usr/bin/env python3
# Writes the seed inputs of the interiorFile target: brush files as interiorResource.h describes
# them (a box with a NULL face, a wedge with a second detail level, an entity that is read past).
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)

def sub(a, b): return [a[i] - b[i] for i in range(3)]
def add(a, b): return [a[i] + b[i] for i in range(3)]
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def scale(a, s): return [x * s for x in a]
def norm(a):
    l = sum(x * x for x in a) ** 0.5
    return [x / l for x in a]

# The plane through p facing n, as three points clockwise seen from outside.
def face(n, p, material="stone"):
    axis = [0, 0, 1] if abs(n[2]) < 0.9 else [1, 0, 0]
    u = scale(norm(cross(n, axis)), 4)
    v = cross(norm(n), u)
    pts = [p, add(p, v), add(p, u)]
    return " ".join("( %g %g %g )" % tuple(q) for q in pts) + " " + material + " 0 0 0 1 1\n"

def box(a, b, top="stone"):
    return ("{\n" + face([-1, 0, 0], a) + face([1, 0, 0], b) + face([0, -1, 0], a) + face([0, 1, 0], b) +
            face([0, 0, -1], a) + face([0, 0, 1], b, top) + "}\n")

wedge = ("{\n" + face([-1, 0, 0], [0, 0, 0]) + face([1, 0, 0], [4, 0, 0]) + face([0, -1, 0], [0, 0, 0]) +
         face([0, 0, -1], [0, 0, 0]) + face([0, 1, 1], [0, 2, 0]) + "}\n")

files = {
    "box.brushes": "// a box with a null top\n{\n\"classname\" \"worldspawn\"\n" + box([0, 0, 0], [4, 2, 1], "NULL") + "}\n",
    "levels.brushes": "{\n\"classname\" \"worldspawn\"\n" + wedge + box([10, 0, 0], [12, 2, 2]) + "}\n" +
                      "{\n\"classname\" \"light\"\n\"color\" \"1 1 1\"\n}\n" +
                      "{\n\"classname\" \"detail\"\n\"level\" \"1\"\n\"minPixels\" \"32\"\n" + box([0, 0, 0], [12, 2, 2]) + "}\n",
}
for name, text in files.items():
    with open(os.path.join(here, name), "w") as f:
        f.write(text)
