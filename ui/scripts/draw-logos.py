#!/usr/bin/env python3
"""Draws the launcher's two logo images as RGBA PNGs (our own artwork, no external files).

pelluxlauncher.png (1254 x 1254): a banana crescent with its stem on a transparent ground; the
page also uses it as a mask, so only the shape's alpha must be clean.
modrinth-logo.png (280 x 280): a green ring with a leaf-like notch, for the Modpacks source card.

Run from ui/: python3 scripts/draw-logos.py
"""
import math
import struct
import zlib
from pathlib import Path


def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw.extend(pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def coverage(distance):
    # Signed distance in pixels (negative inside) to a one-pixel anti-aliased edge.
    return max(0.0, min(1.0, 0.5 - distance))


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def capsule(x, y, ax, ay, bx, by, r):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - r


def launcher_logo(x, y):
    s = 1254 / 1000  # drawn on a 1000-unit grid
    u, v = x / s, y / s
    # Crescent: a large disc minus an offset disc, leaving a banana curving down and to the right.
    body = max(circle(u, v, 470, 430, 400), -circle(u, v, 360, 300, 380))
    stem = capsule(u, v, 800, 250, 880, 140, 34)
    d_body = body * s
    d_stem = stem * s
    a_body, a_stem = coverage(d_body), coverage(d_stem)
    if a_stem > 0.0 and a_stem >= a_body:
        return (104, 78, 32, round(255 * a_stem))
    if a_body > 0.0:
        # A soft shade from the inner edge to the outer edge of the crescent.
        shade = max(0.0, min(1.0, (circle(u, v, 470, 430, 0) - 250) / 150))
        r = round(250 - 18 * shade)
        g = round(214 - 40 * shade)
        b = round(72 - 30 * shade)
        return (r, g, b, round(255 * max(a_body, a_stem)))
    return (0, 0, 0, 0)


def modrinth_logo(x, y):
    ring = abs(circle(x, y, 140, 140, 100)) - 22
    notch = capsule(x, y, 140, 140, 230, 60, 16)
    d = max(ring, -notch)
    dot = circle(x, y, 140, 140, 34)
    a = coverage(min(d, dot))
    return (27, 217, 106, round(255 * a)) if a > 0.0 else (0, 0, 0, 0)


if __name__ == "__main__":
    here = Path(__file__).resolve().parent.parent
    write_png(here / "src/assets/pelluxlauncher.png", 1254, 1254, launcher_logo)
    write_png(here / "public/modrinth-logo.png", 280, 280, modrinth_logo)
