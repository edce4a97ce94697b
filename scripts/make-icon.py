#!/usr/bin/env python3
"""Draws Quelbin's icon, an alarm clock, from a handful of shapes: writes the scalable SVG and
the PNG sizes of the hicolor theme into data/icons/. Only the standard library is used, so the
same shapes give both forms without an SVG renderer."""

import math
import os
import struct
import sys
import zlib

# The icon on a 256 x 256 canvas; every shape is (kind, colour, geometry).
# A "disc" is filled; a "ring" is a circle's outline; a "stroke" is a line with round ends.
SHAPES = [
    ("stroke", "#5a1a1a", (70, 214, 52, 240, 16)),     # left leg
    ("stroke", "#5a1a1a", (186, 214, 204, 240, 16)),   # right leg
    ("disc", "#c0392b", (66, 62, 40)),                 # left bell
    ("disc", "#c0392b", (190, 62, 40)),                # right bell
    ("stroke", "#5a1a1a", (128, 40, 128, 58, 14)),     # knob
    ("disc", "#c0392b", (128, 140, 100)),              # case
    ("disc", "#fdf6e3", (128, 140, 82)),               # face
    ("stroke", "#5a1a1a", (128, 72, 128, 84, 8)),      # 12 o'clock mark
    ("stroke", "#5a1a1a", (196, 140, 184, 140, 8)),    # 3
    ("stroke", "#5a1a1a", (128, 208, 128, 196, 8)),    # 6
    ("stroke", "#5a1a1a", (60, 140, 72, 140, 8)),      # 9
    ("stroke", "#2c3e50", (128, 140, 128, 88, 12)),    # minute hand
    ("stroke", "#2c3e50", (128, 140, 166, 160, 12)),   # hour hand
    ("disc", "#c0392b", (128, 140, 10)),               # hub
]
CANVAS = 256
PNG_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def svg():
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
             f'viewBox="0 0 {CANVAS} {CANVAS}">']
    for kind, colour, g in SHAPES:
        if kind == "disc":
            x, y, r = g
            parts.append(f'  <circle cx="{x}" cy="{y}" r="{r}" fill="{colour}"/>')
        else:
            x1, y1, x2, y2, w = g
            parts.append(f'  <line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{colour}" '
                         f'stroke-width="{w}" stroke-linecap="round"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def covers(kind, g, x, y):
    if kind == "disc":
        cx, cy, r = g
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    x1, y1, x2, y2, w = g
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    px, py = x1 + t * dx - x, y1 + t * dy - y
    return px * px + py * py <= (w / 2) ** 2


def render(size, samples=4):
    """RGBA rows, each pixel the average of samples x samples points."""
    scale = CANVAS / size
    shapes = [(kind, rgb(colour), g) for kind, colour, g in SHAPES]
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    for kind, colour, g in reversed(shapes):
                        if covers(kind, g, x, y):
                            total[0] += colour[0]
                            total[1] += colour[1]
                            total[2] += colour[2]
                            total[3] += 255
                            break
            n = samples * samples
            alpha = total[3] / n
            if alpha:
                # Colours are averaged over the covered samples only (straight alpha).
                covered = total[3] / 255
                row += bytes(round(c / covered) for c in total[:3]) + bytes([round(alpha)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "quelbin.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for size in PNG_SIZES:
        with open(os.path.join(out, f"quelbin-{size}.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
