#!/usr/bin/env python3
"""Draws the round Belvarion logo (resources/logo_round.png): a dark disc inside a red ring with five
keyboard keys and an arc of sound. Pure standard library, so it runs anywhere; the PNG is committed."""
import math, struct, zlib, sys

SIZE, SS = 512, 3
C = SIZE / 2

def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))

def hexrgb(v):
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)

RED_A, RED_B = hexrgb(0xd92b40), hexrgb(0xff5a6e)
BG, INNER = hexrgb(0x0c0d10), hexrgb(0x17181e)

def sample(x, y):
    dx, dy = x - C, y - C
    r = math.hypot(dx, dy)
    if r > 250:
        return None
    t = (math.atan2(dy, dx) + math.pi) / (2 * math.pi)
    if r > 226:
        return lerp(RED_A, RED_B, 0.5 + 0.5 * math.sin(t * 2 * math.pi))
    col = lerp(INNER, BG, r / 226)
    # five keys: white keys with two black keys between them
    kx0, kw, ky0, kh = 140, 40, 262, 112
    for i in range(5):
        x0 = kx0 + i * (kw + 8)
        if x0 <= x < x0 + kw and ky0 <= y < ky0 + kh:
            col = (236, 236, 240)
    for i in (0, 1, 3):
        x0 = kx0 + i * (kw + 8) + kw - 10
        if x0 <= x < x0 + 28 and ky0 <= y < ky0 + 72:
            col = (24, 24, 30)
    # arc of sound above the keys
    ar = math.hypot(x - C, y - 250)
    if y < 236 and 0 < (y - 250) * -1:
        for rad in (70, 104, 138):
            if abs(ar - rad) < 7 and abs(x - C) < rad * 0.82:
                col = lerp(RED_A, RED_B, (rad - 70) / 68)
    return col

rows = []
for py in range(SIZE):
    row = bytearray([0])
    for px in range(SIZE):
        acc = [0.0, 0.0, 0.0, 0.0]
        for sy in range(SS):
            for sx in range(SS):
                c = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                if c is not None:
                    acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
        n = SS * SS
        a = acc[3] / n
        if a > 0:
            row += bytes([int(acc[0] / (acc[3] / 255)), int(acc[1] / (acc[3] / 255)), int(acc[2] / (acc[3] / 255)), int(a)])
        else:
            row += bytes([0, 0, 0, 0])
    rows.append(bytes(row))

def chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1] if len(sys.argv) > 1 else "resources/logo_round.png", "wb").write(png)
