#!/usr/bin/env python3
"""Draws the VORN 3D Viewer mark and writes every image the product carries.

The mark is a faceted isometric cube: three faces split into two shaded triangles each, with a thin
transparent seam between the faces. Each size is rasterised from the vector shapes (not scaled from
a large bitmap) so that small icons stay crisp. Only the Python standard library is used; the
images are committed, so this runs by hand after a change to the drawing:

    python3 host/tools/draw_icons.py [output root, default the repository]

Writes ui/assets/logo.png, ui/public/favicon.ico, host/icons/{32x32.png, 128x128.png,
128x128@2x.png, icon.icns, icon.ico} and host/icons/hicolor/<n>x<n>.png for the icon theme.
"""

from __future__ import annotations

import math
import struct
import sys
import zlib
from pathlib import Path

Point = tuple[float, float]
Colour = tuple[int, int, int, int]

# Shades of the accent teal #5aa8b2 and the light blue-grey #b7c7d8 of the UI.
TOP_BACK = (0xCF, 0xDB, 0xE6, 255)
TOP_FRONT = (0xB7, 0xC7, 0xD8, 255)
LEFT_UPPER = (0x6C, 0xB8, 0xC1, 255)
LEFT_LOWER = (0x5A, 0xA8, 0xB2, 255)
RIGHT_UPPER = (0x47, 0x8F, 0x99, 255)
RIGHT_LOWER = (0x3A, 0x7C, 0x86, 255)

THEME_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
ICO_SIZES = (32, 16, 24, 48, 64, 256)  # the order the Windows icon group expects
ICNS_TYPES = ((b"ic07", 128), (b"ic08", 256), (b"ic09", 512))


def line_intersection(p: Point, d: Point, q: Point, e: Point) -> Point:
    """Meeting point of the lines p + t*d and q + s*e (never parallel here)."""
    den = d[0] * e[1] - d[1] * e[0]
    t = ((q[0] - p[0]) * e[1] - (q[1] - p[1]) * e[0]) / den
    return (p[0] + t * d[0], p[1] + t * d[1])


def inset(polygon: list[Point], distance: float) -> list[Point]:
    """Moves every edge of a convex polygon inwards by distance, keeping edge directions."""
    n = len(polygon)
    area2 = sum(
        polygon[i][0] * polygon[(i + 1) % n][1] - polygon[(i + 1) % n][0] * polygon[i][1]
        for i in range(n)
    )
    side = 1.0 if area2 > 0 else -1.0
    lines = []
    for i in range(n):
        (x0, y0), (x1, y1) = polygon[i], polygon[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        # Inward normal: to the left of the edge for a counter-clockwise (positive area) polygon.
        nx, ny = -dy / length * side, dx / length * side
        lines.append(((x0 + nx * distance, y0 + ny * distance), (dx, dy)))
    return [line_intersection(*lines[i - 1], *lines[i]) for i in range(n)]


def mark_shapes(seam: float) -> list[tuple[list[Point], Colour]]:
    """The mark in unit coordinates (0..1 on both axes, y down), back to front."""
    cx, cy, r = 0.5, 0.5, 0.45
    h = r * math.cos(math.pi / 6)
    top, bottom = (cx, cy - r), (cx, cy + r)
    upper_left, upper_right = (cx - h, cy - r / 2), (cx + h, cy - r / 2)
    lower_left, lower_right = (cx - h, cy + r / 2), (cx + h, cy + r / 2)
    centre = (cx, cy)

    faces = [
        # Each face: its outline, then the two triangles that split it and their shades.
        (
            [top, upper_left, centre, upper_right],
            [((0, 1, 3), TOP_BACK), ((1, 2, 3), TOP_FRONT)],
        ),
        (
            [upper_left, lower_left, bottom, centre],
            [((0, 1, 3), LEFT_UPPER), ((1, 2, 3), LEFT_LOWER)],
        ),
        (
            [centre, bottom, lower_right, upper_right],
            [((0, 3, 2), RIGHT_UPPER), ((0, 1, 2), RIGHT_LOWER)],
        ),
    ]
    shapes = []
    for outline, (first, second) in faces:
        corners = inset(outline, seam / 2) if seam > 0 else outline
        # The whole face in one shade, then one triangle over it: two triangles drawn side by side
        # would let the background show through their shared anti-aliased edge.
        shapes.append((corners, second[1]))
        (a, b, c), colour = first
        shapes.append(([corners[a], corners[b], corners[c]], colour))
    return shapes


def coverage(polygon: list[Point], size: int, rows_per_pixel: int) -> list[list[float]]:
    """Fraction of each pixel inside the polygon (even-odd rule).

    Every pixel row is cut into rows_per_pixel sample lines; along a line the covered length is
    exact, so the edges are anti-aliased without sampling every pixel many times.
    """
    grid = [[0.0] * size for _ in range(size)]
    edges = [(polygon[i], polygon[(i + 1) % len(polygon)]) for i in range(len(polygon))]
    weight = 1.0 / rows_per_pixel
    ys = [p[1] for p in polygon]
    first_row = max(0, int(math.floor(min(ys))))
    last_row = min(size - 1, int(math.ceil(max(ys))))
    for row in range(first_row, last_row + 1):
        cells = grid[row]
        full = [0.0] * (size + 1)  # difference array for the fully covered pixels of a span
        for k in range(rows_per_pixel):
            y = row + (k + 0.5) * weight
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                a, b = max(a, 0.0), min(b, float(size))
                if b <= a:
                    continue
                ia, ib = int(a), int(b)
                if ia == ib:
                    cells[ia] += (b - a) * weight
                    continue
                cells[ia] += (ia + 1 - a) * weight
                full[ia + 1] += weight
                full[ib] -= weight
                if ib < size:
                    cells[ib] += (b - ib) * weight
        running = 0.0
        for x in range(size):
            running += full[x]
            cells[x] += running
    return grid


def render(size: int) -> bytes:
    """The mark as straight-alpha RGBA rows of size x size pixels."""
    # The seam between faces is dropped where it would be thinner than a pixel and only blur.
    seam = 0.028 if size >= 32 else 0.0
    rows_per_pixel = max(4, 64 // max(1, size // 16))
    # Premultiplied accumulation, composited back to front with the "over" operator.
    pixels = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for polygon, (r, g, b, a) in mark_shapes(seam):
        scaled = [(x * size, y * size) for x, y in polygon]
        grid = coverage(scaled, size, rows_per_pixel)
        for y in range(size):
            for x, c in enumerate(grid[y]):
                if c <= 0.0:
                    continue
                alpha = min(c, 1.0) * a / 255.0
                p = pixels[y][x]
                keep = 1.0 - alpha
                p[0] = r * alpha + p[0] * keep
                p[1] = g * alpha + p[1] * keep
                p[2] = b * alpha + p[2] * keep
                p[3] = alpha + p[3] * keep
    out = bytearray()
    for row in pixels:
        for r, g, b, a in row:
            if a <= 0.0:
                out += b"\0\0\0\0"
                continue
            out += bytes(
                (
                    min(255, round(r / a)),
                    min(255, round(g / a)),
                    min(255, round(b / a)),
                    min(255, round(a * 255)),
                )
            )
    return bytes(out)


def paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rgba: bytes, size: int) -> bytes:
    """PNG scanlines, each with the filter that gives the smallest sum of absolute values."""
    stride = size * 4
    previous = bytes(stride)
    out = bytearray()
    for y in range(size):
        line = rgba[y * stride : (y + 1) * stride]
        candidates = []
        for kind in range(5):
            filtered = bytearray(stride)
            for i in range(stride):
                left = line[i - 4] if i >= 4 else 0
                up = previous[i]
                up_left = previous[i - 4] if i >= 4 else 0
                predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
                filtered[i] = (line[i] - predictor) & 0xFF
            score = sum(v if v < 128 else 256 - v for v in filtered)
            candidates.append((score, kind, filtered))
        _, kind, filtered = min(candidates, key=lambda c: (c[0], c[1]))
        out.append(kind)
        out += filtered
        previous = line
    return bytes(out)


def png_chunk(kind: bytes, data: bytes) -> bytes:
    return (
        struct.pack(">I", len(data))
        + kind
        + data
        + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    )


def encode_png(rgba: bytes, size: int) -> bytes:
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(filter_rows(rgba, size), 9))
        + png_chunk(b"IEND", b"")
    )


def encode_ico(images: list[tuple[int, bytes]]) -> bytes:
    """An ICO container whose images are stored as PNG (a size of 256 is written as 0)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    return header + entries + data


def encode_icns(images: list[tuple[bytes, bytes]]) -> bytes:
    """An Apple icon file with PNG payloads under the given element types."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main() -> int:
    # The repository root by default; another folder (with the same layout) lets a test compare
    # a fresh run against the committed images.
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    pngs = {size: encode_png(render(size), size) for size in THEME_SIZES}

    outputs = {
        root / "ui/assets/logo.png": pngs[512],
        root / "ui/public/favicon.ico": encode_ico([(256, pngs[256])]),
        root / "host/icons/32x32.png": pngs[32],
        root / "host/icons/128x128.png": pngs[128],
        root / "host/icons/128x128@2x.png": pngs[256],
        root / "host/icons/icon.icns": encode_icns([(k, pngs[s]) for k, s in ICNS_TYPES]),
        root / "host/icons/icon.ico": encode_ico([(s, pngs[s]) for s in ICO_SIZES]),
    }
    for size in THEME_SIZES:
        outputs[root / f"host/icons/hicolor/{size}x{size}.png"] = pngs[size]
    for path, data in outputs.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        print(f"{path.relative_to(root)}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
