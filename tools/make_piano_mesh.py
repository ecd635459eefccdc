#!/usr/bin/env python3
"""Builds the concert grand model of the 3-D piano view (resources/concert_grand_mesh): our own simple grand, made
of boxes and an extruded case outline, drawn as independent triangles.

Each vertex is a record of ten little-endian 32-bit floats: position x, y, z; normal x, y, z; linear colour r, g, b;
group. x runs along the keyboard (bass key near -0.69, treble key near +0.69), y from the keyboard front (-1.0) to
the tail (+1.39), z up (key tops near 1.0). Groups: 0 the body, 1..88 the keys from the lowest (A0) up, 89 the lid.
The keys turn about their back edge at y = -0.59, z = 0.99, so they end there.

Pure standard library, deterministic; the output is committed. Run: tools/make_piano_mesh.py [output path]."""
import math, os, struct, sys

FIRST_NOTE, KEYS = 21, 88
BLACK_PITCH_CLASSES = {1, 3, 6, 8, 10}
WHITE_COUNT = sum(1 for n in range(FIRST_NOTE, FIRST_NOTE + KEYS) if n % 12 not in BLACK_PITCH_CLASSES)
LEFT, RIGHT = -0.69, 0.69
WHITE_PITCH = (RIGHT - LEFT) / WHITE_COUNT
KEY_GAP = 0.0011

FRONT, BACK = -1.0, -0.60          # key length; the pivot sits just behind at -0.59
BLACK_FRONT = -0.855
WHITE_TOP, WHITE_BOTTOM = 1.0, 0.955
BLACK_TOP, BLACK_BOTTOM = 1.024, 0.99
BLACK_WIDTH = WHITE_PITCH * 0.56

IVORY = (0.80, 0.785, 0.74)
EBONY = (0.012, 0.012, 0.014)
LACQUER = (0.010, 0.010, 0.012)
FELT = (0.20, 0.02, 0.03)
WOOD = (0.33, 0.21, 0.10)
PLATE = (0.46, 0.36, 0.14)


class Mesh:
    def __init__(self):
        self.records = []

    def triangle(self, a, b, c, colour, group):
        ux, uy, uz = (b[i] - a[i] for i in range(3))
        vx, vy, vz = (c[i] - a[i] for i in range(3))
        n = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        n = tuple(x / length for x in n)
        for p in (a, b, c):
            self.records.append(struct.pack("<10f", *p, *n, *colour, float(group)))

    def quad(self, a, b, c, d, colour, group):
        """a b c d counter-clockwise seen from outside."""
        self.triangle(a, b, c, colour, group)
        self.triangle(a, c, d, colour, group)

    def box(self, x0, x1, y0, y1, z0, z1, colour, group):
        p = lambda x, y, z: (x, y, z)
        self.quad(p(x0, y0, z1), p(x1, y0, z1), p(x1, y1, z1), p(x0, y1, z1), colour, group)   # top
        self.quad(p(x0, y1, z0), p(x1, y1, z0), p(x1, y0, z0), p(x0, y0, z0), colour, group)   # bottom
        self.quad(p(x0, y0, z0), p(x1, y0, z0), p(x1, y0, z1), p(x0, y0, z1), colour, group)   # front
        self.quad(p(x1, y1, z0), p(x0, y1, z0), p(x0, y1, z1), p(x1, y1, z1), colour, group)   # back
        self.quad(p(x0, y1, z0), p(x0, y0, z0), p(x0, y0, z1), p(x0, y1, z1), colour, group)   # left
        self.quad(p(x1, y0, z0), p(x1, y1, z0), p(x1, y1, z1), p(x1, y0, z1), colour, group)   # right

    def prism(self, outline, z0, z1, colour, group, centre, caps=True):
        """The closed outline (counter-clockwise seen from above) extruded from z0 to z1."""
        n = len(outline)
        for i in range(n):
            (ax, ay), (bx, by) = outline[i], outline[(i + 1) % n]
            self.quad((ax, ay, z0), (bx, by, z0), (bx, by, z1), (ax, ay, z1), colour, group)
        if caps:
            cx, cy = centre
            for i in range(n):
                (ax, ay), (bx, by) = outline[i], outline[(i + 1) % n]
                self.triangle((cx, cy, z1), (ax, ay, z1), (bx, by, z1), colour, group)
                self.triangle((cx, cy, z0), (bx, by, z0), (ax, ay, z0), colour, group)


def white_index(note):
    return sum(1 for n in range(FIRST_NOTE, note) if n % 12 not in BLACK_PITCH_CLASSES)


def keys(mesh):
    for k in range(KEYS):
        note, group = FIRST_NOTE + k, k + 1
        if note % 12 in BLACK_PITCH_CLASSES:
            centre = LEFT + white_index(note) * WHITE_PITCH
            x0, x1 = centre - BLACK_WIDTH / 2, centre + BLACK_WIDTH / 2
            mesh.box(x0, x1, BLACK_FRONT + 0.012, BACK, BLACK_BOTTOM, BLACK_TOP - 0.004, EBONY, group)
            # a narrower cap with a sloped front, as a pressed-wood key top
            mesh.box(x0 + 0.0012, x1 - 0.0012, BLACK_FRONT + 0.02, BACK, BLACK_TOP - 0.004, BLACK_TOP, EBONY, group)
            mesh.quad((x0, BLACK_FRONT + 0.012, BLACK_TOP - 0.004), (x1, BLACK_FRONT + 0.012, BLACK_TOP - 0.004),
                      (x1 - 0.0012, BLACK_FRONT + 0.02, BLACK_TOP), (x0 + 0.0012, BLACK_FRONT + 0.02, BLACK_TOP),
                      EBONY, group)
            continue
        i = white_index(note)
        x0, x1 = LEFT + i * WHITE_PITCH + KEY_GAP, LEFT + (i + 1) * WHITE_PITCH - KEY_GAP
        # the front, full width
        mesh.box(x0, x1, FRONT, BLACK_FRONT - 0.004, WHITE_BOTTOM, WHITE_TOP, IVORY, group)
        # the back, narrowed where black keys stand beside it
        below, above = note - 1, note + 1
        bx0, bx1 = x0, x1
        if k > 0 and below % 12 in BLACK_PITCH_CLASSES:
            bx0 = LEFT + i * WHITE_PITCH + BLACK_WIDTH / 2 + KEY_GAP
        if k < KEYS - 1 and above % 12 in BLACK_PITCH_CLASSES:
            bx1 = LEFT + (i + 1) * WHITE_PITCH - BLACK_WIDTH / 2 - KEY_GAP
        mesh.box(bx0, bx1, BLACK_FRONT - 0.004, BACK, WHITE_BOTTOM, WHITE_TOP, IVORY, group)


def case_outline():
    """The case seen from above, counter-clockwise, from the treble front corner."""
    points = [(0.78, -1.04), (0.78, -0.45)]
    # the bent side, from the treble cheek in toward the tail
    for i in range(1, 25):
        t = i / 24
        x = 0.78 - 0.95 * (t ** 1.35)
        y = -0.45 + 1.78 * math.sin(t * math.pi / 2) ** 0.9
        points.append((x, y))
    # the rounded tail
    for i in range(1, 9):
        a = math.pi * 0.5 * i / 8
        points.append((-0.17 - 0.44 * math.sin(a), 1.33 + 0.06 * math.cos(a)))
    points += [(-0.78, 1.22), (-0.78, -1.04)]
    return points


def body(mesh):
    g = 0
    mesh.box(-0.72, 0.72, FRONT - 0.035, FRONT - 0.002, 0.93, 0.985, LACQUER, g)     # key slip
    mesh.box(-0.78, -0.70, FRONT - 0.04, -0.50, 0.90, 1.06, LACQUER, g)              # bass cheek
    mesh.box(0.70, 0.78, FRONT - 0.04, -0.50, 0.90, 1.06, LACQUER, g)                # treble cheek
    mesh.box(-0.70, 0.70, FRONT, -0.50, 0.90, WHITE_BOTTOM - 0.002, WOOD, g)         # key bed
    mesh.box(-0.70, 0.70, -0.585, -0.575, 0.985, 1.005, FELT, g)                     # key felt
    mesh.box(-0.70, 0.70, -0.57, -0.50, 0.99, 1.11, LACQUER, g)                      # fallboard
    outline = case_outline()
    inner = [(x * 0.96 - 0.01, y * 0.97 + 0.01) for x, y in outline]
    mesh.prism(outline, 0.62, 1.12, LACQUER, g, (-0.3, 0.3), caps=False)             # rim
    mesh.prism(inner, 0.62, 1.10, LACQUER, g, (-0.3, 0.3), caps=False)
    mesh.prism(inner, 0.94, 0.95, WOOD, g, (-0.3, 0.3))                               # soundboard
    mesh.prism([(x * 0.9, y * 0.9 + 0.05) for x, y in inner], 0.95, 0.975, PLATE, g, (-0.3, 0.3))  # plate
    mesh.prism(outline, 0.60, 0.62, LACQUER, g, (-0.3, 0.3))                          # bottom
    for lx, ly in ((-0.68, -0.85), (0.68, -0.85), (-0.45, 1.05)):                     # legs
        mesh.box(lx - 0.045, lx + 0.045, ly - 0.045, ly + 0.045, 0.0, 0.60, LACQUER, g)


def lid(mesh):
    """The lid, propped open about its hinge along the straight (bass) side."""
    angle = math.radians(38)
    hinge_x, hinge_z = -0.78, 1.13
    # the case outline, its front closed along the fallboard
    outline = [(x, max(y, -0.49)) for x, y in case_outline()]

    def lift(x, y, z):
        dx, dz = x - hinge_x, z - hinge_z
        return (hinge_x + dx * math.cos(angle) - dz * math.sin(angle), y,
                hinge_z + dx * math.sin(angle) + dz * math.cos(angle))

    before = len(mesh.records)
    mesh.prism(outline, 1.125, 1.14, LACQUER, 89, (-0.3, 0.3))
    lifted = []
    for record in mesh.records[before:]:
        v = struct.unpack("<10f", record)
        p = lift(v[0], v[1], v[2])
        n = lift(v[3] + hinge_x, v[4], v[5] + hinge_z)
        n = (n[0] - hinge_x, n[1], n[2] - hinge_z)
        lifted.append(struct.pack("<10f", *p, *n, *v[6:]))
    mesh.records[before:] = lifted
    # the prop stick
    mesh.box(0.30, 0.32, 0.10, 0.12, 1.12, 1.12 + 1.08 * math.sin(angle) * 0.95, WOOD, 89)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "concert_grand_mesh")
    mesh = Mesh()
    body(mesh)
    keys(mesh)
    lid(mesh)
    with open(out, "wb") as f:
        f.write(b"".join(mesh.records))
    print(f"{out}: {len(mesh.records)} vertices, {len(mesh.records) * 40} bytes")


if __name__ == "__main__":
    main()
