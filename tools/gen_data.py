#!/usr/bin/env python3
"""Generates the bundled data of Terrain Sandbox into data/.

Standard library only. Writes:
  texturi/*.bmp            the four fixed textures, the splash picture and the
                           object textures (24-bit uncompressed BMP)
  spisokobjektov.txt       the object list
  obj/*.txt                one definition file per object
  Тор01.MSH                the torus mesh
and, beside the data, the program's icon into
  dist/icons/hicolor/<size>/apps/terrain-sandbox.png   (48, 64, 128, 256 pixels)
  dist/icons/hicolor/scalable/apps/terrain-sandbox.svg (the same picture drawn
                                                        as shapes)

Run from anywhere:  python3 tools/gen_data.py
Everything is deterministic: running it twice gives the same bytes.

Texture layout reminder. A bitmap becomes a texture transposed: texture
coordinate s runs along the bitmap's rows (down the picture, y) and t along
its columns (across the picture, x). So the object polygons, whose vertices
1..4 carry (s, t) = (1,0), (0,0), (0,1), (1,1), show the bitmap with
vertex 1 at its bottom-left, 2 top-left, 3 top-right and 4 bottom-right.
"""

import math
import os
import random
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dist")


# --------------------------------------------------------------------------
# BMP writing

def write_bmp(rel, width, height, pixel):
    """pixel(x, y) -> (r, g, b), y = 0 the top row."""
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    row_size = (width * 3 + 3) & ~3
    image = bytearray()
    for y in range(height - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((clamp(b), clamp(g), clamp(r)))
        row += b"\0" * (row_size - len(row))
        image += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image),
                       2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + image)


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def shade(c, f):
    return tuple(v * f for v in c)


# --------------------------------------------------------------------------
# Periodic value noise (tiles with the given period)

class Noise:
    def __init__(self, seed, period):
        rnd = random.Random(seed)
        self.period = period
        self.values = [[rnd.random() for _ in range(period)] for _ in range(period)]

    def at(self, x, y):
        p = self.period
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        fx = fx * fx * (3 - 2 * fx)
        fy = fy * fy * (3 - 2 * fy)
        v = self.values
        a = v[x0 % p][y0 % p]
        b = v[(x0 + 1) % p][y0 % p]
        c = v[x0 % p][(y0 + 1) % p]
        d = v[(x0 + 1) % p][(y0 + 1) % p]
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy


def fbm(seed, tile, octaves):
    """Noise that repeats every `tile` pixels; returns f(x, y) in about 0..1."""
    layers = []
    for o in range(octaves):
        cells = 2 ** (o + 1)  # lattice cells per tile
        layers.append((Noise(seed + o, cells), cells / tile, 0.5 ** o))
    total = sum(w for _, _, w in layers)

    def f(x, y):
        return sum(n.at(x * s, y * s) * w for n, s, w in layers) / total
    return f


def speckle(seed):
    rnd = random.Random(seed)
    table = {}

    def f(x, y):
        key = (x, y)
        if key not in table:
            table[key] = rnd.random()
        return table[key]
    return f


# --------------------------------------------------------------------------
# Fixed textures

def terrain_texture():
    # Top-left 32x32: grass with patches of earth, tiling every 32 pixels (every
    # cell repeats it). Bottom-right 32x32: the far water. The two other
    # quarters repeat the grass so that edge texels stay in the same family.
    grass = fbm(11, 32, 4)
    earth = fbm(23, 32, 3)
    sp = speckle(5)
    water = fbm(37, 32, 3)

    def pixel(x, y):
        if x >= 32 and y >= 32:
            u, v = x - 32, y - 32
            w = water(u, v)
            ripple = 0.5 + 0.5 * math.sin((v + 3 * math.sin(u * math.pi / 16)) * math.pi / 4)
            base = mix((25, 75, 160), (60, 125, 200), 0.6 * w + 0.4 * ripple)
            return base
        g = grass(x, y)
        e = earth(x, y)
        c = mix((58, 112, 38), (112, 162, 62), g)
        if e > 0.7:
            c = mix(c, (118, 100, 64), min(0.7, (e - 0.7) * 5))
        s = sp(x % 32, y % 32)
        if s > 0.93:
            c = shade(c, 1.18)
        elif s < 0.06:
            c = shade(c, 0.8)
        return c
    write_bmp("texturi/texturapole1t64.bmp", 64, 64, pixel)


def frame_texture():
    # Shown whole on every cell of the selection frame: a strong border and a
    # light, quiet middle.
    n = 512
    calm = fbm(41, 512, 3)

    def pixel(x, y):
        d = min(x, y, n - 1 - x, n - 1 - y)
        if d < 10:
            return (60, 20, 10)
        if d < 44:
            return (230, 70, 20)
        if d < 52:
            return (255, 215, 60)
        if d < 58:
            return (150, 40, 15)
        return mix((236, 232, 196), (246, 244, 220), calm(x, y))
    write_bmp("texturi/ramka1.bmp", n, n, pixel)


def water_texture():
    # Near water: its bottom-right quarter repeats on every cell, drawn with
    # alpha 45, so a strong blue with ripples tiling every 32 pixels.
    n = fbm(53, 32, 3)

    def pixel(x, y):
        u, v = x % 32, y % 32
        ripple = 0.5 + 0.5 * math.sin((u + v + 4 * math.sin(v * math.pi / 8)) * math.pi / 8)
        return mix((0, 40, 190), (70, 150, 255), 0.55 * ripple + 0.45 * n(u, v))
    write_bmp("texturi/VODA1.bmp", 64, 64, pixel)


def flame_texture():
    # Each band of the flame shows the whole texture with s rising from the
    # band's lower edge to its upper edge, and s runs down the bitmap: so the
    # top rows are the hot, yellow-white base and the bottom rows the
    # orange-red tips. Across (x) a few tongues vary the colour.
    n = fbm(67, 32, 2)

    def pixel(x, y):
        h = y / 31.0 + 0.25 * (n(x, y) - 0.5) + 0.1 * math.sin(x * math.pi / 8)
        if h < 0.5:
            return mix((255, 246, 190), (255, 190, 40), h / 0.5)
        return mix((255, 190, 40), (225, 70, 15), (h - 0.5) / 0.5)
    write_bmp("texturi/plame1t32.bmp", 32, 32, pixel)


FONT = {
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    " ": ["00000"] * 7,
}


def splash_picture():
    # 370x98, shown stretched into a 185x49 box: sky, sun, hills with a lake
    # and the title in block letters.
    w, h = 370, 98
    title = "TERRAIN SANDBOX"
    scale = 3
    text_w = len(title) * 6 * scale - scale
    tx, ty = (w - text_w) // 2, 8
    hills = fbm(79, 370, 3)

    def letter_at(x, y):
        lx, ly = x - tx, y - ty
        if lx < 0 or ly < 0 or ly >= 7 * scale or lx >= text_w:
            return False
        i, cx = divmod(lx // scale, 6)
        if cx >= 5:
            return False
        return FONT[title[i]][ly // scale][cx] == "1"

    def pixel(x, y):
        if letter_at(x, y):
            return mix((255, 240, 170), (255, 170, 40), (y - ty) / (7 * scale))
        if letter_at(x - 2, y - 2):
            return (40, 30, 60)  # shadow
        ground = 58 + 22 * hills(x, 0) + 8 * math.sin(x / 23.0)
        if y >= ground:
            if 250 < x < 345 and y > 84:
                return mix((60, 120, 200), (30, 80, 160), (y - 84) / 14)  # lake
            return mix((90, 160, 60), (40, 100, 35), (y - ground) / 30)
        sun = math.hypot(x - 320, y - 50)
        if sun < 13:
            return (255, 235, 150)
        sky = mix((70, 90, 170), (190, 200, 235), y / 70)
        if sun < 22:
            return mix((255, 220, 150), sky, (sun - 13) / 9)
        return sky
    write_bmp("texturi/bmpgruz.bmp", w, h, pixel)


# --------------------------------------------------------------------------
# Object textures (heights 64, 128, 256 or 512; square)

def plaster(x, y, n):
    base = mix((214, 196, 160), (232, 218, 186), n(x, y))
    return base


def wall_texture(rel, with_door):
    # A timber-framed plaster wall: top of the bitmap is the top of the wall.
    size = 128
    n = fbm(101 if with_door else 103, 128, 3)

    def pixel(x, y):
        if y < 6 or y > size - 7 or x < 6 or x > size - 7:
            return (92, 60, 34)  # frame beams
        if 60 <= y <= 65:
            return (92, 60, 34)
        if with_door and 44 <= x < 84 and y >= 52:
            if x < 48 or x >= 80 or y < 56:
                return (70, 44, 24)
            plank = (x - 48) // 8
            c = mix((130, 82, 40), (150, 98, 52), (plank % 2) * 0.6 + 0.2 * n(x, y))
            if 72 <= x <= 75 and 86 <= y <= 89:
                return (220, 200, 90)  # handle
            return c
        for wx in (20, 76) if not with_door else (14, 92):
            if wx <= x < wx + 30 and 20 <= y < 50:
                if x < wx + 3 or x >= wx + 27 or y < 23 or y >= 47 or abs(x - (wx + 15)) < 2 \
                        or abs(y - 35) < 2:
                    return (250, 250, 245)  # window frame and cross
                return mix((70, 110, 150), (140, 180, 210), (y - 20) / 30)
        return plaster(x, y, n)
    write_bmp(rel, size, size, pixel)


def gable_texture():
    n = fbm(107, 64, 3)

    def pixel(x, y):
        if x % 16 == 0:
            return (90, 58, 32)
        return mix((150, 100, 58), (176, 124, 74), n(x, y))
    write_bmp("texturi/obj_gable.bmp", 64, 64, pixel)


def roof_texture():
    # Rows of clay tiles; the ridge is the top of the bitmap.
    n = fbm(109, 128, 3)

    def pixel(x, y):
        row = y // 16
        off = 8 if row % 2 else 0
        tx = (x + off) % 16
        ty = y % 16
        c = mix((150, 48, 30), (190, 72, 44), n(x, y))
        if ty >= 13 or tx == 0:
            return shade(c, 0.55)
        return shade(c, 1.0 - 0.25 * (ty / 13))
    write_bmp("texturi/obj_roof.bmp", 128, 128, pixel)


def stone_texture():
    n = fbm(113, 128, 4)

    def pixel(x, y):
        row = y // 32
        off = 24 if row % 2 else 0
        bx = (x + off) % 48
        by = y % 32
        c = mix((118, 118, 112), (168, 166, 158), n(x, y))
        if bx < 3 or by < 3:
            return (70, 68, 64)
        return c
    write_bmp("texturi/obj_stone.bmp", 128, 128, pixel)


def cap_texture():
    n = fbm(127, 64, 3)

    def pixel(x, y):
        d = min(x, y, 63 - x, 63 - y)
        c = mix((150, 148, 140), (188, 186, 178), n(x, y))
        return shade(c, 0.7) if d < 4 else c
    write_bmp("texturi/obj_cap.bmp", 64, 64, pixel)


def bark_texture():
    # Vertical furrows: the trunk's bitmap stands upright on its faces.
    n = fbm(131, 64, 3)

    def pixel(x, y):
        furrow = 0.5 + 0.5 * math.sin(x * math.pi / 4 + 2 * n(x, y))
        return mix((62, 40, 22), (118, 80, 46), furrow)
    write_bmp("texturi/obj_bark.bmp", 64, 64, pixel)


def needles_texture():
    n = fbm(137, 128, 4)
    sp = speckle(139)

    def pixel(x, y):
        c = mix((18, 70, 30), (52, 118, 48), n(x, y))
        s = sp(x, y)
        if s > 0.9:
            return shade(c, 1.3)
        if s < 0.1:
            return shade(c, 0.7)
        return c
    write_bmp("texturi/obj_needles.bmp", 128, 128, pixel)


def log_texture():
    # Logs lie along the bitmap's height (the long side of the log polygons).
    n = fbm(149, 64, 3)

    def pixel(x, y):
        band = 0.5 + 0.5 * math.sin(x * math.pi / 6 + 3 * n(x, y))
        c = mix((70, 44, 24), (128, 86, 48), band)
        if y < 5 or y > 58:
            return mix((200, 160, 100), (150, 110, 60), n(x, y))  # cut ends
        return c
    write_bmp("texturi/obj_log.bmp", 64, 64, pixel)


def ash_texture():
    n = fbm(151, 64, 3)
    sp = speckle(157)

    def pixel(x, y):
        r = math.hypot(x - 31.5, y - 31.5) / 32
        c = mix((60, 54, 50), (30, 26, 24), n(x, y))
        if r < 0.7 and sp(x, y) > 0.9:
            return mix((255, 140, 30), (255, 60, 10), sp(x, y))  # embers
        return mix(c, (90, 80, 60), max(0.0, r - 0.6) * 2)
    write_bmp("texturi/obj_ash.bmp", 64, 64, pixel)


def metal_texture():
    n = fbm(163, 64, 2)

    def pixel(x, y):
        return mix((150, 160, 175), (200, 210, 222), 0.6 * n(x, y) + 0.4 * (y / 63))
    write_bmp("texturi/obj_metal.bmp", 64, 64, pixel)


# --------------------------------------------------------------------------
# Object definition files

def fmt(v):
    s = "%.4f" % v
    return "0.0000" if s == "-0.0000" else s


def definition(rel, title, polygons):
    """polygons: list of (comment, texture name, [4 vertices (x, y, z)]).

    Vertex 1 is the bottom-left of the texture picture, 2 top-left,
    3 top-right, 4 bottom-right. The object renderer never draws an object's
    last polygon, so the caller ends the list with a polygon nobody needs.
    """
    lines = ["begin3dobjectstatic"]
    for comment, texture, verts in polygons:
        lines += ["polygon:", comment, "textura:", texture]
        lines += ["-"] * 7
        lines.append("vershini")
        for k, (x, y, z) in enumerate(verts, 1):
            lines += [str(k), "x", fmt(x), "y", fmt(y), "z", fmt(z)]
        lines.append("")
    lines.append("end3dobjectstatic")
    lines.append("# " + title)
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def box_sides(texture, x0, x1, y0, y1, z0, z1, label):
    """Four upright faces of a box, picture upright on each."""
    return [
        (label + " south", texture, [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)]),
        (label + " east", texture, [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
        (label + " north", texture, [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
        (label + " west", texture, [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
    ]


def flat(texture, x0, x1, y, z0, z1, label):
    return (label, texture, [(x0, y, z1), (x0, y, z0), (x1, y, z0), (x1, y, z1)])


def pillar_object():
    # List line 1 (object numbers 1 and 2): a stone pillar with a metal cap;
    # on kind 2 the torus hovers 8 units above it with its swinging arm.
    polys = []
    polys += box_sides("texturi/obj_stone", -0.7, 0.7, 0.0, 0.6, -0.7, 0.7, "plinth")
    polys.append(flat("texturi/obj_cap", -0.7, 0.7, 0.6, -0.7, 0.7, "plinth top"))
    polys += box_sides("texturi/obj_stone", -0.35, 0.35, 0.6, 4.2, -0.35, 0.35, "shaft")
    polys += box_sides("texturi/obj_metal", -0.5, 0.5, 4.2, 4.5, -0.5, 0.5, "cap")
    polys.append(flat("texturi/obj_metal", -0.5, 0.5, 4.5, -0.5, 0.5, "cap top"))
    polys.append(flat("texturi/obj_stone", -0.7, 0.7, 0.0, -0.7, 0.7, "closing: underside"))
    definition("obj/pillar.txt", "stone pillar", polys)


def house_object():
    # List line 2 (object 3, on cell (15, 15) from the start): a timber-framed
    # house 2 x 2 units, walls 1.4 high, ridge at 2.1 along x.
    x0, x1, z0, z1, wh, rh, eave = -1.0, 1.0, -1.0, 1.0, 1.4, 2.1, 0.15
    ey = wh - eave * (rh - wh) / (z1 - 0.0)
    polys = [
        ("front wall", "texturi/obj_wall_door", [(x0, 0, z0), (x0, wh, z0), (x1, wh, z0), (x1, 0, z0)]),
        ("east wall", "texturi/obj_wall_window", [(x1, 0, z0), (x1, wh, z0), (x1, wh, z1), (x1, 0, z1)]),
        ("back wall", "texturi/obj_wall_window", [(x1, 0, z1), (x1, wh, z1), (x0, wh, z1), (x0, 0, z1)]),
        ("west wall", "texturi/obj_wall_window", [(x0, 0, z1), (x0, wh, z1), (x0, wh, z0), (x0, 0, z0)]),
        ("east gable", "texturi/obj_gable", [(x1, wh, z0), (x1, rh, 0), (x1, rh, 0), (x1, wh, z1)]),
        ("west gable", "texturi/obj_gable", [(x0, wh, z1), (x0, rh, 0), (x0, rh, 0), (x0, wh, z0)]),
        ("front roof", "texturi/obj_roof",
         [(x0 - eave, ey, z0 - eave), (x0 - eave, rh, 0), (x1 + eave, rh, 0), (x1 + eave, ey, z0 - eave)]),
        ("back roof", "texturi/obj_roof",
         [(x1 + eave, ey, z1 + eave), (x1 + eave, rh, 0), (x0 - eave, rh, 0), (x0 - eave, ey, z1 + eave)]),
        ("chimney", "texturi/obj_stone", [(0.45, 1.75, 0.35), (0.45, 2.45, 0.35), (0.75, 2.45, 0.35), (0.75, 1.75, 0.35)]),
        ("chimney side", "texturi/obj_stone", [(0.75, 1.6, 0.35), (0.75, 2.45, 0.35), (0.75, 2.45, 0.65), (0.75, 1.6, 0.65)]),
        ("chimney back", "texturi/obj_stone", [(0.75, 1.6, 0.65), (0.75, 2.45, 0.65), (0.45, 2.45, 0.65), (0.45, 1.6, 0.65)]),
        ("chimney side", "texturi/obj_stone", [(0.45, 1.6, 0.65), (0.45, 2.45, 0.65), (0.45, 2.45, 0.35), (0.45, 1.75, 0.35)]),
        flat("texturi/obj_gable", x0, x1, 0.0, z0, z1, "closing: floor"),
    ]
    definition("obj/house.txt", "house", polys)


def tree_object():
    # List line 3 (object 4): a fir tree, trunk and two tiers of needles.
    polys = box_sides("texturi/obj_bark", -0.15, 0.15, 0.0, 1.3, -0.15, 0.15, "trunk")

    def tier(r, y0, y1, label):
        a, b, c, d = (-r, y0, -r), (r, y0, -r), (r, y0, r), (-r, y0, r)
        top = (0.0, y1, 0.0)
        faces = [(a, b), (b, c), (c, d), (d, a)]
        out = [("%s side %d" % (label, i + 1), "texturi/obj_needles", [p, top, top, q])
               for i, (p, q) in enumerate(faces)]
        out.append((label + " underside", "texturi/obj_needles", [d, a, b, c]))
        return out
    polys += tier(1.2, 0.8, 2.8, "lower crown")
    polys += tier(0.85, 2.0, 3.8, "upper crown")
    polys.append(flat("texturi/obj_bark", -0.15, 0.15, 0.0, -0.15, 0.15, "closing: trunk foot"))
    definition("obj/tree.txt", "fir tree", polys)


def campfire_object():
    # List line 4 (object 5): a ring of stones around ash and a teepee of logs;
    # on kind 5 the flame rises from the middle (radius 1 at the ground, 1.5 a
    # unit up), so the stones sit just outside it.
    polys = []
    n = 8
    for i in range(n):
        a0 = 2 * math.pi * i / n
        a1 = 2 * math.pi * (i + 1) / n
        ro, ri, h = 1.35, 1.1, 0.35
        p = lambda r, a, y: (r * math.cos(a), y, r * math.sin(a))
        polys.append(("stone %d outside" % (i + 1), "texturi/obj_stone",
                      [p(ro, a0, 0), p(ri, a0, h), p(ri, a1, h), p(ro, a1, 0)]))
        polys.append(("stone %d inside" % (i + 1), "texturi/obj_stone",
                      [p(ri - 0.2, a0, 0), p(ri, a0, h), p(ri, a1, h), p(ri - 0.2, a1, 0)]))
    polys.append(flat("texturi/obj_ash", -0.95, 0.95, 0.02, -0.95, 0.95, "ash"))
    for i in range(4):
        a = math.pi / 4 + i * math.pi / 2
        c, s = math.cos(a), math.sin(a)
        w = 0.09  # half the log's width, across its direction
        foot = (0.85 * c, 0.0, 0.85 * s)
        tip = (0.08 * c, 1.1, 0.08 * s)
        side = (-s * w, 0.0, c * w)
        polys.append(("log %d" % (i + 1), "texturi/obj_log",
                      [(foot[0] - side[0], 0.0, foot[2] - side[2]),
                       (tip[0] - side[0], tip[1], tip[2] - side[2]),
                       (tip[0] + side[0], tip[1], tip[2] + side[2]),
                       (foot[0] + side[0], 0.0, foot[2] + side[2])]))
    polys.append(flat("texturi/obj_ash", -0.2, 0.2, 0.0, -0.2, 0.2, "closing: hearth"))
    definition("obj/campfire.txt", "campfire", polys)


def object_list():
    names = ["obj/pillar.txt", "obj/house.txt", "obj/tree.txt", "obj/campfire.txt"]
    for name in names:
        assert len(name.encode()) <= 20, name
    with open(os.path.join(ROOT, "spisokobjektov.txt"), "w", newline="\n") as f:
        f.write("\n".join(names) + "\n*end*\n")


# --------------------------------------------------------------------------
# Torus mesh

def torus_mesh():
    # A ring standing upright in the x-y plane (the plane the arm swings in),
    # so that the default view along -z looks through its hole; outer radius
    # 1.5 world units, centred on the point the mesh is drawn at. Triangles
    # wind counter-clockwise seen from outside, so back-face culling keeps
    # the outer side.
    major, minor, nu, nv = 1.05, 0.45, 20, 10
    verts = []
    for i in range(nu):
        u = 2 * math.pi * i / nu
        for j in range(nv):
            v = 2 * math.pi * j / nv
            r = major + minor * math.cos(v)
            verts.append((r * math.cos(u), r * math.sin(u), minor * math.sin(v)))

    def idx(i, j):
        return (i % nu) * nv + (j % nv)

    def outward(a, b, c, i, j):
        pa, pb, pc = verts[a], verts[b], verts[c]
        e1 = [pb[k] - pa[k] for k in range(3)]
        e2 = [pc[k] - pa[k] for k in range(3)]
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
             e1[0] * e2[1] - e1[1] * e2[0])
        u = 2 * math.pi * (i + 0.5) / nu
        v = 2 * math.pi * (j + 0.5) / nv
        out = (math.cos(v) * math.cos(u), math.cos(v) * math.sin(u), math.sin(v))
        return sum(n[k] * out[k] for k in range(3)) > 0

    tris = []
    for i in range(nu):
        for j in range(nv):
            for t in ((idx(i, j), idx(i + 1, j), idx(i + 1, j + 1)),
                      (idx(i, j), idx(i + 1, j + 1), idx(i, j + 1))):
                if not outward(*t, i, j):
                    t = (t[0], t[2], t[1])
                tris.append(t)
    lines = ["Тор01 torus, outer radius 1.5, upright in the x-y plane", "%d %d" % (len(verts), len(tris)), "vertices x y z"]
    lines += ["%s %s %s" % tuple(fmt(c) for c in v) for v in verts]
    lines.append("triangles a b c")
    lines += ["%d %d %d" % t for t in tris]
    with open(os.path.join(ROOT, "Тор01.MSH"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------
# The program's icon (PNG, RGBA): a rounded tile with sky, green hills, a lake
# in the valley and the orange selection frame on the near slope.

def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), y = 0 the top row."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        for x in range(width):
            raw += bytes(clamp(c) for c in pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def icon_colour(u, v):
    """Colour of the icon at (u, v) in 0..1, v down; None outside the tile."""
    r = 0.17
    cu, cv = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    if math.hypot(u - cu, v - cv) > r or u < 0 or v < 0 or u > 1 or v > 1:
        return None
    ridge = 0.47 + 0.09 * math.sin(u * 7.0 + 0.8) + 0.04 * math.sin(u * 17.0)
    near = 0.66 + 0.07 * math.sin(u * 5.0 + 2.6)
    if v < ridge:  # sky, sun
        sun = math.hypot(u - 0.74, v - 0.24)
        if sun < 0.09:
            return (255, 232, 140)
        sky = mix((70, 96, 190), (196, 206, 238), v / ridge)
        return mix((255, 220, 150), sky, (sun - 0.09) / 0.08) if sun < 0.17 else sky
    # The frame: an orange square outline lying on the near ground.
    fx0, fx1, fy0, fy1 = 0.22, 0.58, 0.74, 0.90
    t = 0.035
    skew = (v - fy0) * 0.35
    fu = u + skew
    if fy0 <= v <= fy1 and fx0 <= fu <= fx1 and (
            fu < fx0 + t or fu > fx1 - t or v < fy0 + t * 0.8 or v > fy1 - t * 0.8):
        return (240, 110, 30)
    if v < near:  # far hills, darker with distance to the ridge
        return mix((70, 130, 60), (110, 170, 70), (v - ridge) / max(0.05, near - ridge))
    if ((u - 0.8) / 0.26) ** 2 + ((v - 0.83) / 0.1) ** 2 < 1:  # the lake in the near valley
        ripple = 0.5 + 0.5 * math.sin(u * 60 + v * 25)
        return mix((30, 90, 190), (80, 150, 230), ripple * 0.6)
    return mix((96, 168, 64), (60, 120, 40), (v - near) / (1 - near))


def icon(size):
    n = 4  # samples per pixel along each axis

    def pixel(x, y):
        acc = [0.0, 0.0, 0.0]
        covered = 0
        for j in range(n):
            for i in range(n):
                c = icon_colour((x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size)
                if c is not None:
                    covered += 1
                    for k in range(3):
                        acc[k] += c[k]
        if covered == 0:
            return (0, 0, 0, 0)
        return (acc[0] / covered, acc[1] / covered, acc[2] / covered, 255 * covered / (n * n))
    write_png(os.path.join(DIST, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                           "terrain-sandbox.png"), size, size, pixel)


def icon_svg():
    """The icon as SVG: the shapes of icon_colour, the curves sampled finely."""
    size = 256
    steps = 64

    def pt(u, v):
        return "%.2f,%.2f" % (u * size, v * size)

    def curve(f):
        return [(i / steps, f(i / steps)) for i in range(steps + 1)]

    ridge = curve(lambda u: 0.47 + 0.09 * math.sin(u * 7.0 + 0.8) + 0.04 * math.sin(u * 17.0))
    near = curve(lambda u: 0.66 + 0.07 * math.sin(u * 5.0 + 2.6))

    def band(top, bottom):
        # The area between two curves over the whole width.
        return " ".join(pt(u, v) for u, v in top) + " " + " ".join(pt(u, v) for u, v in reversed(bottom))

    fx0, fx1, fy0, fy1 = 0.22, 0.58, 0.74, 0.90
    t = 0.035

    def skewed(u, v):  # the frame lies on the ground, leaning back
        return pt(u - (v - fy0) * 0.35, v)

    def quad(u0, u1, v0, v1):
        return " ".join(skewed(u, v) for u, v in ((u0, v0), (u1, v0), (u1, v1), (u0, v1)))

    frame = "M %s Z M %s Z" % (quad(fx0, fx1, fy0, fy1),
                               quad(fx0 + t, fx1 - t, fy0 + t * 0.8, fy1 - t * 0.8))
    r = 0.17 * size
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
  <title>Terrain Sandbox</title>
  <defs>
    <clipPath id="tile"><rect width="{size}" height="{size}" rx="{r:.2f}" ry="{r:.2f}"/></clipPath>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="{0.5 * size:.2f}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#4660be"/><stop offset="1" stop-color="#c4ceee"/>
    </linearGradient>
    <radialGradient id="glow" cx="{0.74 * size:.2f}" cy="{0.24 * size:.2f}" r="{0.17 * size:.2f}" gradientUnits="userSpaceOnUse">
      <stop offset="0.53" stop-color="#ffdc96"/><stop offset="1" stop-color="#ffdc96" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="hills" x1="0" y1="{0.45 * size:.2f}" x2="0" y2="{0.7 * size:.2f}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#46823c"/><stop offset="1" stop-color="#6eaa46"/>
    </linearGradient>
    <linearGradient id="ground" x1="0" y1="{0.62 * size:.2f}" x2="0" y2="{size}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#60a840"/><stop offset="1" stop-color="#3c7828"/>
    </linearGradient>
    <linearGradient id="lake" x1="{0.6 * size:.2f}" y1="0" x2="{size}" y2="0" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#1e5abe"/><stop offset="1" stop-color="#508ee0"/>
    </linearGradient>
  </defs>
  <g clip-path="url(#tile)">
    <rect width="{size}" height="{size}" fill="url(#sky)"/>
    <circle cx="{0.74 * size:.2f}" cy="{0.24 * size:.2f}" r="{0.17 * size:.2f}" fill="url(#glow)"/>
    <circle cx="{0.74 * size:.2f}" cy="{0.24 * size:.2f}" r="{0.09 * size:.2f}" fill="#ffe88c"/>
    <polygon points="{band(ridge, [(0, 1), (1, 1)])}" fill="url(#hills)"/>
    <polygon points="{band(near, [(0, 1), (1, 1)])}" fill="url(#ground)"/>
    <ellipse cx="{0.8 * size:.2f}" cy="{0.83 * size:.2f}" rx="{0.26 * size:.2f}" ry="{0.1 * size:.2f}" fill="url(#lake)"/>
    <path d="{frame}" fill="#f06e1e" fill-rule="evenodd"/>
  </g>
</svg>
"""
    path = os.path.join(DIST, "icons", "hicolor", "scalable", "apps", "terrain-sandbox.svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(svg)


def main():
    os.makedirs(ROOT, exist_ok=True)
    terrain_texture()
    frame_texture()
    water_texture()
    flame_texture()
    splash_picture()
    wall_texture("texturi/obj_wall_door.bmp", True)
    wall_texture("texturi/obj_wall_window.bmp", False)
    gable_texture()
    roof_texture()
    stone_texture()
    cap_texture()
    bark_texture()
    needles_texture()
    log_texture()
    ash_texture()
    metal_texture()
    pillar_object()
    house_object()
    tree_object()
    campfire_object()
    object_list()
    torus_mesh()
    for size in (48, 64, 128, 256):
        icon(size)
    icon_svg()
    print("wrote", os.path.normpath(ROOT), "and", os.path.normpath(os.path.join(DIST, "icons")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
