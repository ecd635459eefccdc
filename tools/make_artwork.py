#!/usr/bin/python3
"""Draws Belvarion's bitmap artwork (resources/artwork/*.png): the six instrument pictures, the graphite backdrop,
two plug-in panels and one picture for each family of stage-piano sounds the program plays.

Every picture is a flat illustration of our own, built from rounded rectangles, ellipses, polygons and strokes with
analytic anti-aliasing. No picture shows an existing product, a maker's mark or any lettering. Instruments stand on a
fully transparent background; the backdrop is opaque.

Needs numpy (Debian: python3-numpy); the PNG files are committed, so the build itself never runs this.
Usage: tools/make_artwork.py [output folder]   (default resources/artwork)
"""
import math
import os
import struct
import sys
import zlib

import numpy as np


# ---------------------------------------------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats, shapes given in a unit space (0..1 across the picture's width).

def rgb(v, a=1.0):
    return np.array([((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, a])


def lighter(v, f):
    """The colour v brought a fraction f of the way towards white, opaque."""
    c = rgb(v)
    c[:3] = c[:3] + (1.0 - c[:3]) * f
    return c


class Canvas:
    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        self.s = float(w)  # unit -> pixels
        self.px = np.zeros((h, w, 4))
        if background is not None:
            self.px[:, :] = background

    # Grid of pixel centres in unit space, limited to a box (x0, y0, x1, y1) in units.
    def _grid(self, box):
        x0 = max(int(math.floor(box[0] * self.s)) - 2, 0)
        y0 = max(int(math.floor(box[1] * self.s)) - 2, 0)
        x1 = min(int(math.ceil(box[2] * self.s)) + 2, self.w)
        y1 = min(int(math.ceil(box[3] * self.s)) + 2, self.h)
        if x1 <= x0 or y1 <= y0:
            return None
        xs = (np.arange(x0, x1) + 0.5) / self.s
        ys = (np.arange(y0, y1) + 0.5) / self.s
        X, Y = np.meshgrid(xs, ys)
        return (x0, y0, x1, y1), X, Y

    def paint(self, box, sdf, colour, soft=0.0):
        """Fills where sdf(X, Y) < 0 (units). colour: RGBA array or function (X, Y) -> (..., 4)."""
        g = self._grid(box)
        if g is None:
            return
        (x0, y0, x1, y1), X, Y = g
        d = sdf(X, Y) * self.s
        width = 1.0 + soft * self.s
        cover = np.clip(0.5 - d / width, 0.0, 1.0) if soft == 0 else np.clip(0.5 - d / width + 0.0, 0.0, 1.0)
        col = colour(X, Y) if callable(colour) else np.broadcast_to(colour, X.shape + (4,))
        a = col[..., 3] * cover
        src = np.empty(X.shape + (4,))
        src[..., :3] = col[..., :3] * a[..., None]
        src[..., 3] = a
        dst = self.px[y0:y1, x0:x1]
        self.px[y0:y1, x0:x1] = src + dst * (1.0 - a[..., None])

    def png(self, path):
        a = np.clip(self.px[..., 3], 0, 1)
        out = np.zeros((self.h, self.w, 4))
        nz = a > 1e-6
        out[..., :3][nz] = self.px[..., :3][nz] / a[nz][:, None]
        out[..., 3] = a
        data = np.clip(np.rint(out * 255), 0, 255).astype(np.uint8)
        raw = b"".join(b"\x00" + data[y].tobytes() for y in range(self.h))

        def chunk(kind, payload):
            c = struct.pack(">I", len(payload)) + kind + payload
            return c + struct.pack(">I", zlib.crc32(kind + payload) & 0xffffffff)

        blob = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        blob += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(blob)


# ---------------------------------------------------------------------------------------------------------------
# Signed distance functions (units).

def sd_rrect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    r = min(r, hx, hy)

    def f(X, Y):
        qx = np.abs(X - cx) - hx + r
        qy = np.abs(Y - cy) - hy + r
        return np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r
    return f, (x0, y0, x1, y1)


def sd_ellipse(cx, cy, rx, ry):
    def f(X, Y):
        k = np.hypot((X - cx) / rx, (Y - cy) / ry)
        return (k - 1.0) * min(rx, ry)
    return f, (cx - rx, cy - ry, cx + rx, cy + ry)


def sd_polygon(points):
    P = np.array(points, dtype=float)

    def f(X, Y):
        d = np.full(X.shape, np.inf)
        sign = np.ones(X.shape)
        n = len(P)
        for i in range(n):
            ax, ay = P[i]
            bx, by = P[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = X - ax, Y - ay
            t = np.clip((wx * ex + wy * ey) / (ex * ex + ey * ey), 0, 1)
            d = np.minimum(d, np.hypot(wx - ex * t, wy - ey * t))
            c1 = Y >= ay
            c2 = Y < by
            c3 = ex * wy > ey * wx
            flip = (c1 & c2 & c3) | (~c1 & ~c2 & ~c3)
            sign = np.where(flip, -sign, sign)
        return sign * d
    xs, ys = P[:, 0], P[:, 1]
    return f, (xs.min(), ys.min(), xs.max(), ys.max())


def sd_capsule(ax, ay, bx, by, w):
    def f(X, Y):
        ex, ey = bx - ax, by - ay
        wx, wy = X - ax, Y - ay
        t = np.clip((wx * ex + wy * ey) / max(ex * ex + ey * ey, 1e-12), 0, 1)
        return np.hypot(wx - ex * t, wy - ey * t) - w / 2
    return f, (min(ax, bx) - w, min(ay, by) - w, max(ax, bx) + w, max(ay, by) + w)


def ring(shape, w):
    f, box = shape
    return (lambda X, Y: np.abs(f(X, Y)) - w / 2), (box[0] - w, box[1] - w, box[2] + w, box[3] + w)


def vgrad(top, bottom, y0, y1):
    def f(X, Y):
        t = np.clip((Y - y0) / max(y1 - y0, 1e-9), 0, 1)[..., None]
        return top * (1 - t) + bottom * t
    return f


def hgrad(left, right, x0, x1):
    def f(X, Y):
        t = np.clip((X - x0) / max(x1 - x0, 1e-9), 0, 1)[..., None]
        return left * (1 - t) + right * t
    return f


def curve(points, steps=24):
    """Quadratic B-spline through control points, returned as a polyline (for polygons with curved sides)."""
    out = []
    pts = [np.array(p, dtype=float) for p in points]
    for i in range(len(pts) - 2):
        a = (pts[i] + pts[i + 1]) / 2 if i > 0 else pts[i]
        b = pts[i + 1]
        c = (pts[i + 1] + pts[i + 2]) / 2 if i < len(pts) - 3 else pts[i + 2]
        for k in range(steps):
            t = k / steps
            out.append(tuple((1 - t) ** 2 * a + 2 * (1 - t) * t * b + t * t * c))
    out.append(tuple(pts[-1]))
    return out


def fill(cv, shape, colour, soft=0.0):
    f, box = shape
    cv.paint(box, f, colour, soft)


def shadow(cv, cx, cy, rx, ry, alpha=0.35):
    """A soft contact shadow under an instrument."""
    f, box = sd_ellipse(cx, cy, rx, ry)

    def col(X, Y):
        k = np.clip(1.0 - np.hypot((X - cx) / rx, (Y - cy) / ry), 0, 1)
        c = np.zeros(X.shape + (4,))
        c[..., 3] = alpha * k ** 1.5
        return c
    cv.paint(box, f, col)


# ---------------------------------------------------------------------------------------------------------------
# Parts shared by the instruments.

IVORY, IVORY_SHADE = rgb(0xf4f1ea), rgb(0xd9d4ca)
EBONY = rgb(0x17161a)


def keyboard(cv, x0, y0, x1, y1, whites, black_depth=0.62, gap=None):
    """White keys across (x0..x1) with the usual groups of two and three black keys; starts on a C."""
    kw = (x1 - x0) / whites
    gap = kw * 0.08 if gap is None else gap
    fill(cv, sd_rrect(x0, y0, x1, y1, kw * 0.1), rgb(0x2a2830))
    for i in range(whites):
        fill(cv, sd_rrect(x0 + i * kw + gap / 2, y0, x0 + (i + 1) * kw - gap / 2, y1, kw * 0.12),
             vgrad(IVORY, IVORY_SHADE, y0, y1))
    for i in range(whites - 1):
        if i % 7 in (0, 1, 3, 4, 5):
            cx = x0 + (i + 1) * kw
            bw = kw * 0.58
            fill(cv, sd_rrect(cx - bw / 2, y0, cx + bw / 2, y0 + (y1 - y0) * black_depth, bw * 0.18),
                 vgrad(rgb(0x2c2a31), EBONY, y0, y0 + (y1 - y0) * black_depth))


def knob(cv, cx, cy, r, body=0x2b2d33, mark=0xe8e4dc):
    fill(cv, sd_ellipse(cx, cy + r * 0.12, r * 1.05, r * 1.05), rgb(0x000000, 0.35))
    fill(cv, sd_ellipse(cx, cy, r, r), vgrad(lighter(body, 0.35), rgb(body), cy - r, cy + r))
    fill(cv, sd_capsule(cx, cy - r * 0.15, cx, cy - r * 0.8, r * 0.18), rgb(mark))


def legs(cv, xs, y0, y1, w, colour):
    for x in xs:
        fill(cv, sd_rrect(x - w / 2, y0, x + w / 2, y1, w * 0.3), colour)


# ---------------------------------------------------------------------------------------------------------------
# Instruments (unit square).

def grand_piano(cv, body=0x141418, rim=0x2a2a31, lid=None, scale=1.0, historic=False):
    c = lambda v: 0.5 + (v - 0.5) * scale
    lid = body if lid is None else lid
    shadow(cv, c(0.5), c(0.86), 0.42 * scale, 0.05 * scale)
    # Body seen from above-front: the curved tail to the right.
    outline = [(c(0.12), c(0.55))] + curve([(c(0.12), c(0.40)), (c(0.40), c(0.30)), (c(0.70), c(0.26)),
                                           (c(0.93), c(0.34)), (c(0.90), c(0.55)), (c(0.80), c(0.66))]) \
        + [(c(0.12), c(0.66))]
    fill(cv, sd_polygon(outline), vgrad(rgb(rim), rgb(body), c(0.28), c(0.66)))
    # Raised lid.
    lid_pts = [(c(0.20), c(0.42)), (c(0.60), c(0.10)), (c(0.90), c(0.20)), (c(0.86), c(0.34))]
    fill(cv, sd_polygon(lid_pts), vgrad(lighter(lid, 0.45), rgb(lid), c(0.1), c(0.42)))
    fill(cv, sd_capsule(c(0.60), c(0.36), c(0.66), c(0.17), 0.012 * scale), rgb(0x9a968f))
    # Case side and keyboard.
    fill(cv, sd_rrect(c(0.10), c(0.55), c(0.82), c(0.68), 0.015 * scale), vgrad(rgb(rim), rgb(body), c(0.55), c(0.68)))
    keyboard(cv, c(0.14), c(0.565), c(0.62), c(0.63), 21)
    # Legs and lyre.
    leg_col = rgb(rim)
    if historic:
        for x in (0.16, 0.76):
            fill(cv, sd_polygon([(c(x - 0.02), c(0.68)), (c(x + 0.02), c(0.68)), (c(x + 0.012), c(0.86)),
                                 (c(x - 0.012), c(0.86))]), leg_col)
    else:
        legs(cv, [c(0.16), c(0.76)], c(0.68), c(0.86), 0.04 * scale, leg_col)
    fill(cv, sd_rrect(c(0.40), c(0.68), c(0.46), c(0.80), 0.01), leg_col)
    fill(cv, sd_rrect(c(0.38), c(0.80), c(0.48), c(0.815), 0.005), rgb(0xc9a44c))


def upright_piano(cv, body=0x141418, trim=0x2a2a31, scale=1.0, tall=True):
    c = lambda v: 0.5 + (v - 0.5) * scale
    top = c(0.16 if tall else 0.26)
    shadow(cv, c(0.5), c(0.86), 0.40 * scale, 0.045 * scale)
    fill(cv, sd_rrect(c(0.14), top, c(0.86), c(0.84), 0.02 * scale), vgrad(rgb(trim), rgb(body), top, c(0.84)))
    fill(cv, sd_rrect(c(0.12), top - 0.02 * scale, c(0.88), top + 0.03 * scale, 0.012), rgb(trim))
    # Front panel and music desk.
    fill(cv, sd_rrect(c(0.20), top + 0.07 * scale, c(0.80), c(0.50), 0.015), lighter(body, 0.12))
    fill(cv, sd_rrect(c(0.30), c(0.44), c(0.70), c(0.49), 0.008), rgb(trim))
    # Key slip and keyboard.
    fill(cv, sd_rrect(c(0.10), c(0.52), c(0.90), c(0.61), 0.012), rgb(trim))
    keyboard(cv, c(0.14), c(0.53), c(0.86), c(0.595), 29)
    # Toes.
    for x in (0.16, 0.84):
        fill(cv, sd_rrect(c(x - 0.025), c(0.61), c(x + 0.025), c(0.84), 0.01), rgb(trim))
    for x in (0.45, 0.5, 0.55):
        fill(cv, sd_rrect(c(x - 0.012), c(0.80), c(x + 0.012), c(0.815), 0.004), rgb(0xc9a44c))


def stage_ep(cv, body=0x2a2c31, top=0x3b3e45, suitcase=False):
    shadow(cv, 0.5, 0.88, 0.42, 0.04)
    y0 = 0.30 if suitcase else 0.40
    # Lid with rounded ends, then the key bed.
    fill(cv, sd_rrect(0.08, y0, 0.92, y0 + 0.10, 0.04), vgrad(rgb(top), rgb(body), y0, y0 + 0.10))
    fill(cv, sd_rrect(0.08, y0 + 0.09, 0.92, y0 + 0.20, 0.02), rgb(body))
    keyboard(cv, 0.13, y0 + 0.10, 0.87, y0 + 0.175, 30)
    fill(cv, sd_rrect(0.08, y0 + 0.18, 0.92, y0 + 0.22, 0.015), rgb(0x1b1c20))
    if suitcase:
        # Speaker cabinet underneath, with grille cloth.
        fill(cv, sd_rrect(0.14, y0 + 0.24, 0.86, 0.86, 0.03), vgrad(rgb(body), rgb(0x1b1c20), y0 + 0.24, 0.86))
        fill(cv, sd_rrect(0.20, y0 + 0.29, 0.80, 0.80, 0.02), rgb(0x55514b))
        for k in range(12):
            yy = y0 + 0.31 + k * 0.04
            if yy < 0.79:
                fill(cv, sd_rrect(0.21, yy, 0.79, yy + 0.008, 0.003), rgb(0x4a4641))
    else:
        legs(cv, [0.16, 0.84], y0 + 0.22, 0.86, 0.03, rgb(0x8d9099))
        fill(cv, sd_capsule(0.46, 0.84, 0.54, 0.84, 0.02), rgb(0x111114))


def wurli(cv):
    shadow(cv, 0.5, 0.86, 0.40, 0.04)
    body = [(0.06, 0.38), (0.94, 0.38), (0.88, 0.58), (0.12, 0.58)]
    fill(cv, sd_polygon(body), vgrad(rgb(0xd8cfbf), rgb(0xb4a893), 0.38, 0.58))
    fill(cv, sd_rrect(0.05, 0.35, 0.95, 0.40, 0.02), rgb(0xe6dece))
    keyboard(cv, 0.16, 0.41, 0.84, 0.48, 26)
    fill(cv, sd_rrect(0.20, 0.50, 0.80, 0.55, 0.01), rgb(0x8f8575))
    for x, lean in ((0.18, -0.03), (0.82, 0.03)):
        fill(cv, sd_capsule(x, 0.58, x + lean, 0.86, 0.028), rgb(0x3b3833))


def clavinet(cv):
    shadow(cv, 0.5, 0.86, 0.42, 0.04)
    fill(cv, sd_rrect(0.06, 0.40, 0.94, 0.56, 0.02), vgrad(rgb(0x3a332c), rgb(0x241f1a), 0.40, 0.56))
    fill(cv, sd_rrect(0.06, 0.34, 0.94, 0.42, 0.02), rgb(0x4a4138))
    keyboard(cv, 0.12, 0.43, 0.88, 0.52, 35)
    for i in range(8):
        fill(cv, sd_rrect(0.10 + i * 0.03, 0.355, 0.12 + i * 0.03, 0.39, 0.004), rgb(0xd6d0c4))
    legs(cv, [0.12, 0.88], 0.56, 0.86, 0.025, rgb(0x9a9ca3))


def harpsichord(cv):
    shadow(cv, 0.5, 0.86, 0.42, 0.05)
    wing = [(0.10, 0.40), (0.92, 0.26), (0.92, 0.34), (0.60, 0.60), (0.10, 0.60)]
    fill(cv, sd_polygon(wing), vgrad(rgb(0x8a5a2b), rgb(0x5d3a1a), 0.26, 0.60))
    fill(cv, sd_polygon([(0.10, 0.40), (0.92, 0.26), (0.92, 0.29), (0.10, 0.44)]), rgb(0xc89b5a))
    fill(cv, sd_rrect(0.08, 0.50, 0.55, 0.66, 0.012), rgb(0x6e4520))
    keyboard(cv, 0.12, 0.51, 0.51, 0.565, 18)
    keyboard(cv, 0.12, 0.575, 0.51, 0.635, 18)
    for x in (0.14, 0.50, 0.80):
        fill(cv, sd_polygon([(x - 0.018, 0.62 if x < 0.6 else 0.52), (x + 0.018, 0.62 if x < 0.6 else 0.52),
                             (x + 0.01, 0.86), (x - 0.01, 0.86)]), rgb(0x5d3a1a))


def mallet_bars(cv, metal):
    shadow(cv, 0.5, 0.86, 0.44, 0.045)
    n = 13
    for i in range(n):
        x = 0.10 + i * 0.8 / n
        length = 0.30 - i * 0.012
        y0 = 0.32
        bar = vgrad(rgb(0xd9dde3), rgb(0x9aa1ab), y0, y0 + length) if metal else \
            vgrad(rgb(0xb57a45), rgb(0x8a552b), y0, y0 + length)
        fill(cv, sd_rrect(x, y0, x + 0.8 / n - 0.012, y0 + length, 0.01), bar)
        tube = rgb(0xbfc5cd) if metal else rgb(0x6b6f76)
        fill(cv, sd_rrect(x + 0.012, y0 + length + 0.02, x + 0.8 / n - 0.024, y0 + length + 0.10 + i * 0.006,
                          0.006), tube)
    fill(cv, sd_rrect(0.08, 0.29, 0.92, 0.32, 0.01), rgb(0x3a3c42))
    legs(cv, [0.12, 0.88], 0.32, 0.86, 0.025, rgb(0x3a3c42))
    fill(cv, sd_capsule(0.12, 0.80, 0.88, 0.80, 0.018), rgb(0x3a3c42))


def digital_piano(cv):
    shadow(cv, 0.5, 0.86, 0.42, 0.04)
    fill(cv, sd_rrect(0.06, 0.42, 0.94, 0.56, 0.03), vgrad(rgb(0x4a4d55), rgb(0x24262b), 0.42, 0.56))
    keyboard(cv, 0.11, 0.47, 0.89, 0.545, 36)
    for i in range(5):
        knob(cv, 0.16 + i * 0.05, 0.445, 0.012)
    fill(cv, sd_rrect(0.56, 0.432, 0.72, 0.458, 0.004), rgb(0x1b3a4a))
    fill(cv, sd_polygon([(0.20, 0.56), (0.24, 0.56), (0.80, 0.86), (0.76, 0.86)]), rgb(0x2b2d33))
    fill(cv, sd_polygon([(0.76, 0.56), (0.80, 0.56), (0.24, 0.86), (0.20, 0.86)]), rgb(0x34373e))


def electric_grand(cv):
    grand_piano(cv, body=0x1d1c1f, rim=0x3d3b40, scale=0.86)


def organ(cv):
    shadow(cv, 0.5, 0.88, 0.42, 0.045)
    fill(cv, sd_rrect(0.10, 0.18, 0.90, 0.86, 0.03), vgrad(rgb(0x7a4a24), rgb(0x4b2c14), 0.18, 0.86))
    fill(cv, sd_rrect(0.08, 0.15, 0.92, 0.21, 0.02), rgb(0x8e5a2e))
    # Drawbars.
    for i in range(9):
        x = 0.30 + i * 0.045
        fill(cv, sd_rrect(x, 0.24, x + 0.022, 0.34 + (i % 4) * 0.015, 0.006), rgb([0x6b3b1e, 0x1c1b1d, 0xe8e2d6][i % 3]))
    keyboard(cv, 0.16, 0.40, 0.84, 0.46, 26, black_depth=0.6)
    keyboard(cv, 0.16, 0.48, 0.84, 0.54, 26, black_depth=0.6)
    fill(cv, sd_rrect(0.14, 0.58, 0.86, 0.82, 0.01), rgb(0x3e2411))
    for i in range(7):
        fill(cv, sd_rrect(0.22 + i * 0.08, 0.78, 0.28 + i * 0.08, 0.84, 0.006), rgb(0x2b190c))


def synth(cv):
    shadow(cv, 0.5, 0.78, 0.44, 0.045)
    fill(cv, sd_polygon([(0.06, 0.36), (0.94, 0.36), (0.96, 0.70), (0.04, 0.70)]),
         vgrad(rgb(0x3c4049), rgb(0x1c1e23), 0.36, 0.70))
    fill(cv, sd_rrect(0.06, 0.36, 0.94, 0.38, 0.005), rgb(0x5a5f6a))
    for row in range(2):
        for i in range(9):
            knob(cv, 0.12 + i * 0.06, 0.41 + row * 0.055, 0.016, mark=0x7fd3ff if i % 3 == 0 else 0xe8e4dc)
    fill(cv, sd_rrect(0.68, 0.395, 0.90, 0.48, 0.008), rgb(0x0d2230))
    for k in range(5):
        fill(cv, sd_rrect(0.70, 0.41 + k * 0.013, 0.70 + 0.04 * (k + 1), 0.417 + k * 0.013, 0.002), rgb(0x5fc6ff, 0.8))
    keyboard(cv, 0.08, 0.52, 0.92, 0.68, 22)


def string_instrument(cv):
    shadow(cv, 0.5, 0.92, 0.22, 0.03)
    wood = vgrad(rgb(0xb86b2c), rgb(0x7a3e14), 0.30, 0.90)
    fill(cv, sd_ellipse(0.5, 0.46, 0.15, 0.13), wood)
    fill(cv, sd_ellipse(0.5, 0.74, 0.19, 0.16), wood)
    fill(cv, sd_rrect(0.40, 0.50, 0.60, 0.66, 0.02), wood)
    fill(cv, sd_rrect(0.475, 0.08, 0.525, 0.46, 0.012), rgb(0x1d1612))
    fill(cv, sd_ellipse(0.5, 0.07, 0.035, 0.045), rgb(0x5a3413))
    for i in range(4):
        x = 0.482 + i * 0.012
        fill(cv, sd_capsule(x, 0.09, x, 0.80, 0.002), rgb(0xe6e0d2, 0.9))
    fill(cv, sd_rrect(0.44, 0.70, 0.56, 0.715, 0.004), rgb(0xe2cfa6))
    fill(cv, sd_polygon([(0.46, 0.80), (0.54, 0.80), (0.52, 0.88), (0.48, 0.88)]), rgb(0x1d1612))
    for side in (-1, 1):
        fill(cv, sd_capsule(0.5 + side * 0.07, 0.58, 0.5 + side * 0.06, 0.68, 0.008), rgb(0x2a1608))
    # Bow.
    fill(cv, sd_capsule(0.16, 0.30, 0.86, 0.66, 0.008), rgb(0x4a2a12))
    fill(cv, sd_capsule(0.17, 0.32, 0.85, 0.68, 0.004), rgb(0xeae3d3))


def bells(cv):
    shadow(cv, 0.5, 0.90, 0.40, 0.04)
    fill(cv, sd_rrect(0.12, 0.10, 0.88, 0.14, 0.01), rgb(0x3a3c42))
    legs(cv, [0.14, 0.86], 0.10, 0.90, 0.025, rgb(0x3a3c42))
    for i in range(8):
        x = 0.20 + i * 0.085
        length = 0.66 - i * 0.03
        fill(cv, sd_rrect(x - 0.022, 0.16, x + 0.022, 0.16 + length, 0.01),
             hgrad(rgb(0xf3d27a), rgb(0xa9822f), x - 0.022, x + 0.022))
        fill(cv, sd_rrect(x - 0.026, 0.16, x + 0.026, 0.19, 0.006), rgb(0xc9a44c))
        fill(cv, sd_capsule(x, 0.14, x, 0.16, 0.004), rgb(0x8d9099))


# ---------------------------------------------------------------------------------------------------------------
# Backdrop and plug-in panels.

def graphite(path):
    w, h = 1536, 1024
    cv = Canvas(w, h)
    ys, xs = np.mgrid[0:h, 0:w]
    u, v = (xs + 0.5) / w, (ys + 0.5) / h
    rng = np.random.default_rng(7)
    noise = rng.normal(0, 1, (h // 4 + 1, w // 4 + 1))
    noise = np.kron(noise, np.ones((4, 4)))[:h, :w]
    grain = rng.normal(0, 1, (h, w))
    base = 0.055 + 0.035 * np.exp(-((u - 0.35) ** 2 / 0.18 + (v - 0.25) ** 2 / 0.12))
    brushed = 0.006 * np.sin(ys * 0.9 + noise * 2.0)
    vignette = 1.0 - 0.45 * np.clip(np.hypot(u - 0.5, (v - 0.5) * 1.2) / 0.75, 0, 1) ** 2
    lum = (base + brushed + 0.004 * noise + 0.0025 * grain) * vignette
    cv.px[..., 0] = lum * 0.98
    cv.px[..., 1] = lum * 0.98
    cv.px[..., 2] = lum * 1.12
    cv.px[..., 3] = 1.0
    cv.png(path)


def effect_panel(path):
    w, h = 1024, 427
    cv = Canvas(w, h)
    k = h / w  # unit height
    fill(cv, sd_rrect(0.01, 0.02 * k, 0.99, 0.98 * k, 0.03 * k), vgrad(rgb(0x3a3b40), rgb(0x1b1c20), 0, k))
    fill(cv, sd_rrect(0.02, 0.05 * k, 0.98, 0.10 * k, 0.01 * k), rgb(0xffffff, 0.06))
    for i in range(6):
        knob(cv, 0.10 + i * 0.1, 0.38 * k, 0.035, body=0x2a2b30, mark=0xe8e4dc)
    fill(cv, sd_rrect(0.70, 0.22 * k, 0.93, 0.52 * k, 0.02 * k), rgb(0x06131c))
    for j in range(4):
        fill(cv, sd_rrect(0.72, (0.27 + j * 0.06) * k, 0.72 + 0.05 * (j + 1), (0.295 + j * 0.06) * k, 0.004),
             rgb(0x6fd0ff, 0.85))
    for i in range(3):
        cx = 0.22 + i * 0.28
        fill(cv, sd_ellipse(cx, 0.76 * k, 0.045, 0.045), vgrad(rgb(0xc9ced6), rgb(0x7e8591), 0.70 * k, 0.82 * k))
        fill(cv, sd_ellipse(cx, 0.76 * k, 0.03, 0.03), rgb(0x596070))
        fill(cv, sd_ellipse(cx, 0.60 * k, 0.008, 0.008), rgb(0x4fe08a if i == 0 else 0x2a3340))
    cv.png(path)


def piano_panel(path):
    w, h = 624, 410
    cv = Canvas(w, h)
    k = h / w
    fill(cv, sd_rrect(0.01, 0.01 * k, 0.99, 0.99 * k, 0.04 * k), vgrad(rgb(0x25262c), rgb(0x101115), 0, k))
    # A response curve above a keyboard.
    pts = [(0.08 + t * 0.84, (0.42 - 0.22 * math.sin(t * math.pi) * (1 - 0.4 * t)) * k) for t in np.linspace(0, 1, 60)]
    for a, b in zip(pts, pts[1:]):
        fill(cv, sd_capsule(a[0], a[1], b[0], b[1], 0.006), rgb(0xe8c27a))
    fill(cv, sd_capsule(0.08, 0.46 * k, 0.92, 0.46 * k, 0.002), rgb(0xffffff, 0.15))
    keyboard(cv, 0.06, 0.56 * k, 0.94, 0.92 * k, 22)
    cv.png(path)


# ---------------------------------------------------------------------------------------------------------------

def instrument(path, size, draw, *args, **kwargs):
    cv = Canvas(size, size)
    draw(cv, *args, **kwargs)
    cv.png(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/artwork"
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    big = 1254
    instrument(p("premium_grand_piano.png"), big, grand_piano)
    instrument(p("premium_electric_piano.png"), big, stage_ep)
    instrument(p("premium_tonewheel_organ.png"), big, organ)
    instrument(p("premium_synth.png"), big, synth)
    instrument(p("premium_strings.png"), big, string_instrument)
    instrument(p("premium_bells.png"), big, bells)
    graphite(p("premium_graphite.png"))
    effect_panel(p("premium_bigsky.png"))
    piano_panel(p("premium_pianoteq.png"))

    s = 384
    instrument(p("nord_clavinet.png"), s, clavinet)
    instrument(p("nord_harpsichord.png"), s, harpsichord)
    instrument(p("nord_marimba.png"), s, mallet_bars, False)
    instrument(p("nord_vibraphone.png"), s, mallet_bars, True)
    instrument(p("nord_digital_piano.png"), s, digital_piano)
    instrument(p("nord_electric_grand.png"), s, electric_grand)
    instrument(p("nord_wurlitzer.png"), s, wurli)
    instrument(p("nord_rhodes_suitcase.png"), s, stage_ep, suitcase=True)
    instrument(p("nord_rhodes_stage.png"), s, stage_ep)
    instrument(p("nord_upright_pianette.png"), s, upright_piano, body=0x6b4426, trim=0x8a5a34, scale=0.78, tall=False)
    instrument(p("nord_upright_brown_large.png"), s, upright_piano, body=0x5a3519, trim=0x7b4b26)
    instrument(p("nord_upright_brown_medium.png"), s, upright_piano, body=0x6e4322, trim=0x8d5a30, scale=0.88,
               tall=False)
    instrument(p("nord_upright_black_large.png"), s, upright_piano)
    instrument(p("nord_grand_historic.png"), s, grand_piano, body=0x4a2a14, rim=0x7a4a24, historic=True)
    instrument(p("nord_grand_astoria_brown.png"), s, grand_piano, body=0x5a3519, rim=0x8a5a34)
    instrument(p("nord_grand_brown_medium.png"), s, grand_piano, body=0x6e4322, rim=0x93603a, scale=0.88)
    instrument(p("nord_grand_concert.png"), s, grand_piano)
    instrument(p("nord_grand_black_medium.png"), s, grand_piano, scale=0.88)


if __name__ == "__main__":
    main()
