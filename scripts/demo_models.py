#!/usr/bin/env python3
"""Writes the demo's models as glTF 2.0: the character made of parts on one skeleton
(demo/assets/models/hero.unity3d), the stage it stands on (demo/assets/models/stage.unity3d) and the
world's ground and block (demo/assets/models/block.unity3d).

Usage: scripts/demo_models.py [DEMO_DIR] (default demo). The output is checked in; run again after changing this file.
"""
import base64
import json
import pathlib
import struct
import sys
import zlib

# Joints: name, parent, position relative to the parent (glTF: y up, the model faces +z, its
# left is +x). The skeleton starts at Bip001, as combinable bundles need.
JOINTS = [
    ("Bip001", None, (0, 0, 0)),
    ("Bip001 Pelvis", "Bip001", (0, 0.95, 0)),
    ("Bip001 Spine", "Bip001 Pelvis", (0, 0.15, 0)),
    ("Bip001 Neck", "Bip001 Spine", (0, 0.45, 0)),
    ("Bip001 Head", "Bip001 Neck", (0, 0.12, 0)),
    ("Bip001 L UpperArm", "Bip001 Spine", (0.24, 0.42, 0)),
    ("Bip001 L Forearm", "Bip001 L UpperArm", (0.06, -0.3, 0)),
    ("Bip001 L Hand", "Bip001 L Forearm", (0.03, -0.28, 0)),
    ("Bip001 R UpperArm", "Bip001 Spine", (-0.24, 0.42, 0)),
    ("Bip001 R Forearm", "Bip001 R UpperArm", (-0.06, -0.3, 0)),
    ("Bip001 R Hand", "Bip001 R Forearm", (-0.03, -0.28, 0)),
    ("Bip001 L Thigh", "Bip001 Pelvis", (0.11, -0.02, 0)),
    ("Bip001 L Calf", "Bip001 L Thigh", (0, -0.45, 0)),
    ("Bip001 R Thigh", "Bip001 Pelvis", (-0.11, -0.02, 0)),
    ("Bip001 R Calf", "Bip001 R Thigh", (0, -0.45, 0)),
]
INDEX = {name: i for i, (name, _, _) in enumerate(JOINTS)}


def world(name):
    x = y = z = 0.0
    while name is not None:
        _, parent, (dx, dy, dz) = JOINTS[INDEX[name]]
        x, y, z = x + dx, y + dy, z + dz
        name = parent
    return (x, y, z)


def box(centre, half, bone, colour=None):
    """A box as 24 vertices (a normal per face) and 12 triangles, counter-clockwise seen
    from outside as glTF has its front faces."""
    cx, cy, cz = centre
    hx, hy, hz = half
    verts, tris = [], []
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    for n, u, v in faces:
        base = len(verts)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = tuple(c + h * (ni + su * ui + sv * vi)
                      for c, h, ni, ui, vi in zip((cx, cy, cz), (hx, hy, hz), n, u, v))
            verts.append({"p": p, "n": n, "uv": ((su + 1) / 2, (1 - sv) / 2), "bone": bone,
                          "c": colour})
        tris += [base, base + 1, base + 2, base + 2, base + 3, base]
    return verts, tris


def limb(a, b, thickness, bone):
    """A box from joint a's position to joint b's."""
    pa, pb = world(a), world(b)
    centre = tuple((x + y) / 2 for x, y in zip(pa, pb))
    half = tuple(max(abs(x - y) / 2, thickness) for x, y in zip(pa, pb))
    return box(centre, half, bone)


def merge(*pieces):
    verts, tris = [], []
    for v, t in pieces:
        tris += [i + len(verts) for i in t]
        verts += v
    return verts, tris


def at(joint, offset):
    return tuple(p + o for p, o in zip(world(joint), offset))


# Parts: each uses its own subset of the joints, in its own order.
PARTS = {
    "body": (["Bip001 Pelvis", "Bip001 Spine", "Bip001 L UpperArm", "Bip001 L Forearm",
              "Bip001 R UpperArm", "Bip001 R Forearm", "Bip001 L Thigh", "Bip001 L Calf",
              "Bip001 R Thigh", "Bip001 R Calf"], "body_red",
             lambda: merge(box(at("Bip001 Spine", (0, 0.2, 0)), (0.2, 0.28, 0.11), "Bip001 Spine"),
                           box(at("Bip001 Pelvis", (0, 0.02, 0)), (0.19, 0.1, 0.1), "Bip001 Pelvis"),
                           limb("Bip001 L UpperArm", "Bip001 L Forearm", 0.055, "Bip001 L UpperArm"),
                           limb("Bip001 L Forearm", "Bip001 L Hand", 0.05, "Bip001 L Forearm"),
                           limb("Bip001 R UpperArm", "Bip001 R Forearm", 0.055, "Bip001 R UpperArm"),
                           limb("Bip001 R Forearm", "Bip001 R Hand", 0.05, "Bip001 R Forearm"),
                           limb("Bip001 L Thigh", "Bip001 L Calf", 0.075, "Bip001 L Thigh"),
                           limb("Bip001 L Calf", "Bip001", 0.065, "Bip001 L Calf"),
                           limb("Bip001 R Thigh", "Bip001 R Calf", 0.075, "Bip001 R Thigh"),
                           limb("Bip001 R Calf", "Bip001", 0.065, "Bip001 R Calf"))),
    "head": (["Bip001 Neck", "Bip001 Head"], "skin",
             lambda: merge(box(at("Bip001 Neck", (0, 0.05, 0)), (0.05, 0.06, 0.05), "Bip001 Neck"),
                           box(at("Bip001 Head", (0, 0.13, 0.01)), (0.12, 0.14, 0.12), "Bip001 Head"),
                           box(at("Bip001 Head", (0.045, 0.16, 0.125)), (0.02, 0.02, 0.01), "Bip001 Head",
                               (0.1, 0.1, 0.15, 1)),
                           box(at("Bip001 Head", (-0.045, 0.16, 0.125)), (0.02, 0.02, 0.01), "Bip001 Head",
                               (0.1, 0.1, 0.15, 1)))),
    "hat": (["Bip001 Head"], "hat_green",
            lambda: merge(box(at("Bip001 Head", (0, 0.29, 0)), (0.17, 0.025, 0.17), "Bip001 Head"),
                          box(at("Bip001 Head", (0, 0.38, 0)), (0.1, 0.08, 0.1), "Bip001 Head"))),
    "sword": (["Bip001 R Hand"], "steel",
              lambda: merge(box(at("Bip001 R Hand", (0, 0, 0.05)), (0.025, 0.025, 0.06), "Bip001 R Hand",
                                (0.45, 0.3, 0.15, 1)),
                            box(at("Bip001 R Hand", (0, 0, 0.12)), (0.1, 0.02, 0.015), "Bip001 R Hand"),
                            box(at("Bip001 R Hand", (0, 0, 0.5)), (0.03, 0.008, 0.36), "Bip001 R Hand"))),
    "shield": (["Bip001 L Forearm", "Bip001 L Hand"], "wood",
               lambda: box(at("Bip001 L Forearm", (0.07, -0.12, 0.04)), (0.02, 0.24, 0.2),
                           "Bip001 L Forearm")),
}

MATERIALS = {
    "body_red": ((0.78, 0.22, 0.2, 1), None),
    "body_blue": ((0.22, 0.38, 0.82, 1), None),
    "skin": ((0.96, 0.8, 0.66, 1), None),
    "hat_green": ((0.3, 0.62, 0.32, 1), None),
    "steel": ((0.8, 0.83, 0.88, 1), None),
    "wood": ((1, 1, 1, 1), "shield.png"),
}


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def shield_texture():
    def pixel(x, y):
        rim = x < 3 or y < 3 or x > 60 or y > 60
        boss = (x - 32) ** 2 + (y - 32) ** 2 < 90
        if rim or boss:
            return (190, 190, 200)
        plank = (x // 16) % 2
        return (150, 95, 50) if plank else (125, 78, 40)
    return png(64, 64, pixel)


class Builder:
    def __init__(self):
        self.buffer = bytearray()
        self.views, self.accessors = [], []

    def add(self, data, count, kind, component, target=None, minmax=None):
        while len(self.buffer) % 4:
            self.buffer.append(0)
        view = {"buffer": 0, "byteOffset": len(self.buffer), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.buffer += data
        self.views.append(view)
        accessor = {"bufferView": len(self.views) - 1, "componentType": component, "count": count,
                    "type": kind}
        if minmax:
            accessor["min"], accessor["max"] = minmax
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def floats(self, values, kind, target=34962, with_bounds=False):
        flat = [c for v in values for c in v]
        minmax = None
        if with_bounds:
            minmax = ([min(v[i] for v in values) for i in range(3)],
                      [max(v[i] for v in values) for i in range(3)])
        return self.add(struct.pack("<%df" % len(flat), *flat), len(values), kind, 5126, target, minmax)


def write_model(path, nodes, meshes, skins, materials, images, textures, builder):
    model = {
        "asset": {"version": "2.0", "generator": "veldor demo models"},
        "scene": 0,
        "scenes": [{"nodes": [i for i, n in enumerate(nodes) if not n.pop("_child", False)]}],
        "nodes": nodes, "meshes": meshes, "materials": materials,
        "buffers": [{"byteLength": len(builder.buffer),
                     "uri": "data:application/octet-stream;base64," +
                            base64.b64encode(bytes(builder.buffer)).decode()}],
        "bufferViews": builder.views, "accessors": builder.accessors,
    }
    if skins:
        model["skins"] = skins
    if images:
        model["images"], model["textures"] = images, textures
        model["samplers"] = [{}]
    path.write_text(json.dumps(model, indent=1) + "\n")


def hero(folder):
    b = Builder()
    nodes = []
    for name, parent, pos in JOINTS:
        nodes.append({"name": name, "translation": list(pos)})
    for i, (name, parent, _) in enumerate(JOINTS):
        if parent is not None:
            nodes[INDEX[parent]].setdefault("children", []).append(i)
            nodes[i]["_child"] = True
    material_names = list(MATERIALS)
    images, textures, materials = [], [], []
    for name in material_names:
        colour, texture = MATERIALS[name]
        m = {"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(colour),
                                                     "metallicFactor": 0.0}}
        if texture:
            images.append({"uri": texture})
            textures.append({"source": len(images) - 1, "sampler": 0})
            m["pbrMetallicRoughness"]["baseColorTexture"] = {"index": len(textures) - 1}
        materials.append(m)
    meshes, skins = [], []
    for part, (joints, material, make) in PARTS.items():
        verts, tris = make()
        local = {j: k for k, j in enumerate(joints)}
        positions = b.floats([v["p"] for v in verts], "VEC3", with_bounds=True)
        normals = b.floats([v["n"] for v in verts], "VEC3")
        uv = b.floats([v["uv"] for v in verts], "VEC2")
        colours = b.floats([v["c"] or (1, 1, 1, 1) for v in verts], "VEC4")
        jdata = b"".join(struct.pack("<4H", local[v["bone"]], 0, 0, 0) for v in verts)
        joints_acc = b.add(jdata, len(verts), "VEC4", 5123, 34962)
        weights = b.floats([(1, 0, 0, 0) for _ in verts], "VEC4")
        indices = b.add(struct.pack("<%dH" % len(tris), *tris), len(tris), "SCALAR", 5123, 34963)
        meshes.append({"name": part, "primitives": [{
            "attributes": {"POSITION": positions, "NORMAL": normals, "TEXCOORD_0": uv,
                           "COLOR_0": colours, "JOINTS_0": joints_acc, "WEIGHTS_0": weights},
            "indices": indices, "material": material_names.index(material)}]})
        ibm = []
        for j in joints:
            x, y, z = world(j)
            ibm.append((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1))
        skins.append({"name": part, "joints": [INDEX[j] for j in joints],
                      "inverseBindMatrices": b.floats(ibm, "MAT4", target=None)})
        nodes.append({"name": part, "mesh": len(meshes) - 1, "skin": len(skins) - 1})
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "shield.png").write_bytes(shield_texture())
    write_model(folder / "hero.gltf", nodes, meshes, skins, materials, images, textures, b)


def stage(folder):
    b = Builder()
    # A floor of tiles in two colours, one mesh with two primitives.
    light, dark = [], []
    for i in range(-6, 6):
        for k in range(-6, 6):
            tile = box(((i + 0.5) * 0.5, -0.05, (k + 0.5) * 0.5), (0.25, 0.05, 0.25), None)
            (light if (i + k) % 2 == 0 else dark).append(tile)
    primitives = []
    for group, material in ((light, 0), (dark, 1)):
        verts, tris = merge(*group)
        primitives.append({"attributes": {
            "POSITION": b.floats([v["p"] for v in verts], "VEC3", with_bounds=True),
            "NORMAL": b.floats([v["n"] for v in verts], "VEC3")},
            "indices": b.add(struct.pack("<%dH" % len(tris), *tris), len(tris), "SCALAR", 5123, 34963),
            "material": material})
    materials = [{"name": "floor_light", "pbrMetallicRoughness": {"baseColorFactor": [0.82, 0.8, 0.72, 1]}},
                 {"name": "floor_dark", "pbrMetallicRoughness": {"baseColorFactor": [0.45, 0.5, 0.42, 1]}}]
    nodes = [{"name": "Floor", "mesh": 0}]
    folder.mkdir(parents=True, exist_ok=True)
    write_model(folder / "stage.gltf", nodes, [{"name": "floor", "primitives": primitives}], [],
                materials, [], [], b)


def block(folder):
    """The world's ground and the block in its middle (where the scene's collider is), to be seen."""
    b = Builder()
    nodes, meshes = [], []
    for name, centre, half, material in (("Ground", (0, -0.1, 0), (10, 0.1, 10), 0),
                                         ("Block", (0, 1, 0), (2, 1, 2), 1)):
        verts, tris = box(centre, half, None)
        meshes.append({"name": name.lower(), "primitives": [{"attributes": {
            "POSITION": b.floats([v["p"] for v in verts], "VEC3", with_bounds=True),
            "NORMAL": b.floats([v["n"] for v in verts], "VEC3")},
            "indices": b.add(struct.pack("<%dH" % len(tris), *tris), len(tris), "SCALAR", 5123, 34963),
            "material": material}]})
        nodes.append({"name": name, "mesh": len(meshes) - 1})
    materials = [{"name": "ground", "pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.62, 0.4, 1]}},
                 {"name": "block", "pbrMetallicRoughness": {"baseColorFactor": [0.7, 0.64, 0.56, 1]}}]
    folder.mkdir(parents=True, exist_ok=True)
    write_model(folder / "block.gltf", nodes, meshes, [], materials, [], [], b)


def main():
    demo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "demo")
    hero(demo / "assets/models/hero.unity3d")
    stage(demo / "assets/models/stage.unity3d")
    block(demo / "assets/models/block.unity3d")


if __name__ == "__main__":
    main()
