#!/usr/bin/env python3
"""The model files of the open benchmarks (and of the tests that need a big file), made here and
kept in a cache folder.

  testkit/program/model_cache.py CACHE_FOLDER [NAME ...]  # writes what is missing; name, path, size

As a module: `ensure(folder, names=None)` returns {name: Path}. A file is written under a temporary
name and renamed when complete, so a file present in the folder is whole. The file names carry the
generator's version: a change to the geometry gets new names instead of stale files.

Every big model is a gently waved square sheet of small triangles (heights from sines), or of
points for the cloud, so a renderer and a compressor see realistic, non-repeating numbers; the
STEP assembly, a grid of coloured prisms, comes from our own generator
testkit/models/write-cad.mjs (node).
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

from threemf_package import threemf_package

ROOT = Path(__file__).resolve().parents[2]

VERSION = 1


@dataclass(frozen=True)
class ModelSpec:
    name: str
    file_name: str
    triangles: int
    label: str
    write: object  # callable(path)


def wave(u, v, phase=0.0):
    """Height of the sheet at (u, v) in [0, 1]², in millimetres for a 100 mm sheet."""
    return 5.0 * math.sin(u * 12.0 + phase) * math.cos(v * 9.0 - phase)


def grid_heights(cells, phase=0.0, rows=None):
    step = 1.0 / cells
    return [[wave(i * step, j * step, phase) for i in range(cells + 1)] for j in range((rows or cells) + 1)]


def write_cube_stl(path):
    corners = [(x, y, z) for z in (0.0, 10.0) for y in (0.0, 10.0) for x in (0.0, 10.0)]
    # Two triangles per face, counter-clockwise seen from outside, with the face's normal.
    faces = [
        ((0, 0, -1), (0, 2, 3), (0, 3, 1)),
        ((0, 0, 1), (4, 5, 7), (4, 7, 6)),
        ((0, -1, 0), (0, 1, 5), (0, 5, 4)),
        ((0, 1, 0), (2, 6, 7), (2, 7, 3)),
        ((-1, 0, 0), (0, 4, 6), (0, 6, 2)),
        ((1, 0, 0), (1, 3, 7), (1, 7, 5)),
    ]
    record = struct.Struct("<12fH")
    with open(path, "wb") as out:
        out.write(b"cube".ljust(80, b" "))
        out.write(struct.pack("<I", 12))
        for normal, *triangles in faces:
            for a, b, c in triangles:
                out.write(record.pack(*normal, *corners[a], *corners[b], *corners[c], 0))


def write_sheet_stl(path, cells, rows=None):
    """A binary STL of 2·cells·rows triangles (rows = cells by default): 84 + 100·cells·rows bytes."""
    rows = rows or cells
    size = 100.0
    step = size / cells
    heights = grid_heights(cells, rows=rows)
    record = struct.Struct("<12fH")
    pack = record.pack
    with open(path, "wb") as out:
        out.write(b"binary sheet".ljust(80, b" "))
        out.write(struct.pack("<I", 2 * cells * rows))
        for j in range(rows):
            y0, y1 = j * step, (j + 1) * step
            low, high = heights[j], heights[j + 1]
            row = []
            for i in range(cells):
                x0, x1 = i * step, (i + 1) * step
                z00, z10, z01, z11 = low[i], low[i + 1], high[i], high[i + 1]
                row.append(pack(0, 0, 1, x0, y0, z00, x1, y0, z10, x1, y1, z11, 0))
                row.append(pack(0, 0, 1, x0, y0, z00, x1, y1, z11, x0, y1, z01, 0))
            out.write(b"".join(row))


def grid_triangles(cells, base=0):
    """Vertex indices of the 2·cells² triangles of a (cells+1)² grid, row by row."""
    width = cells + 1
    for j in range(cells):
        for i in range(cells):
            a = base + j * width + i
            yield a, a + 1, a + width + 1
            yield a, a + width + 1, a + width


def write_sheet_glb(path, cells):
    """An indexed glTF binary: (cells+1)² float positions and 2·cells² uint32 triangles."""
    import array
    import json

    size = 100.0
    step = size / cells
    heights = grid_heights(cells)
    positions = array.array("f")
    for j, row in enumerate(heights):
        for i, z in enumerate(row):
            positions.extend((i * step, j * step, z))
    indices = array.array("I")
    width = cells + 1
    for j in range(cells):
        for i in range(cells):
            a = j * width + i
            indices.extend((a, a + 1, a + width + 1, a, a + width + 1, a + width))
    if sys.byteorder != "little":
        positions.byteswap()
        indices.byteswap()
    position_bytes = positions.tobytes()
    index_bytes = indices.tobytes()
    lowest_z = min(min(row) for row in heights)
    highest_z = max(max(row) for row in heights)
    gltf = {
        "asset": {"version": "2.0", "generator": "vorn bench"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "sheet"}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": len(position_bytes) + len(index_bytes)}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(position_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(position_bytes), "byteLength": len(index_bytes), "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": width * width, "type": "VEC3",
             "min": [0.0, 0.0, lowest_z], "max": [size, size, highest_z]},
            {"bufferView": 1, "componentType": 5125, "count": len(indices), "type": "SCALAR"},
        ],
    }
    json_bytes = json.dumps(gltf, separators=(",", ":")).encode()
    json_bytes += b" " * (-len(json_bytes) % 4)
    binary = position_bytes + index_bytes  # both lengths are multiples of 4
    total = 12 + 8 + len(json_bytes) + 8 + len(binary)
    with open(path, "wb") as out:
        out.write(struct.pack("<III", 0x46546C67, 2, total))
        out.write(struct.pack("<II", len(json_bytes), 0x4E4F534A))
        out.write(json_bytes)
        out.write(struct.pack("<II", len(binary), 0x004E4942))
        out.write(binary)


def write_draco_glb(path, cells):
    """The indexed sheet GLB of `cells`, its mesh compressed with Draco by the test kit's encoder
    (node and the npm package draco3d)."""
    plain = path.with_name(path.name + ".plain.glb")
    try:
        write_sheet_glb(plain, cells)
        subprocess.run([shutil.which("node") or "node",
                        str(ROOT / "testkit" / "models" / "write-draco-copy.mjs"),
                        str(plain), str(path)], check=True, timeout=600)
    finally:
        plain.unlink(missing_ok=True)


def write_sheet_obj(path, cells):
    """`v` and `f` lines only: (cells+1)² vertices, 2·cells² triangles."""
    size = 100.0
    step = size / cells
    heights = grid_heights(cells)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        for j, row in enumerate(heights):
            y = j * step
            out.write("".join(f"v {i * step:.5f} {y:.5f} {z:.5f}\n" for i, z in enumerate(row)))
        width = cells + 1
        for j in range(cells):
            lines = []
            for i in range(cells):
                a = j * width + i + 1  # OBJ counts from 1
                lines.append(f"f {a} {a + 1} {a + width + 1}\nf {a} {a + width + 1} {a + width}\n")
            out.write("".join(lines))


def threemf_model_xml(objects, cells):
    """The model part of a 3MF package: `objects` sheets of 2·cells² triangles each, each placed by
    its build item on a square grid of 110 mm spacing."""
    size = 100.0
    step = size / cells
    columns = math.ceil(math.sqrt(objects))
    triangle_lines = "".join(
        f'<triangle v1="{a}" v2="{b}" v3="{c}"/>\n' for a, b, c in grid_triangles(cells)
    )
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<model unit="millimeter" xml:lang="en-US" '
        'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">\n'
        "<resources>\n"
    ]
    for number in range(1, objects + 1):
        heights = grid_heights(cells, phase=number * 0.37)
        parts.append(f'<object id="{number}" name="sheet {number}" type="model">\n<mesh>\n<vertices>\n')
        parts.append(
            "".join(
                f'<vertex x="{i * step:.2f}" y="{j * step:.2f}" z="{z:.2f}"/>\n'
                for j, row in enumerate(heights)
                for i, z in enumerate(row)
            )
        )
        parts.append("</vertices>\n<triangles>\n")
        parts.append(triangle_lines)
        parts.append("</triangles>\n</mesh>\n</object>\n")
    parts.append("</resources>\n<build>\n")
    for number in range(1, objects + 1):
        column, row = (number - 1) % columns, (number - 1) // columns
        parts.append(
            f'<item objectid="{number}" transform="1 0 0 0 1 0 0 0 1 {column * 110} {row * 110} 0"/>\n'
        )
    parts.append("</build>\n</model>\n")
    return "".join(parts)


def write_cloud_ply(path, columns, rows):
    """A scan's binary PLY without faces: columns·rows points of the waved 100 mm sheet, each
    coloured by its height (red high, blue low), 15 bytes a point."""
    step = 100.0 / columns
    heights = grid_heights(columns - 1, rows=rows - 1)
    record = struct.Struct("<3f3B")
    pack = record.pack
    header = (f"ply\nformat binary_little_endian 1.0\nelement vertex {columns * rows}\n"
              "property float x\nproperty float y\nproperty float z\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n")
    with open(path, "wb") as out:
        out.write(header.encode("ascii"))
        for j in range(rows):
            row = []
            for i, z in enumerate(heights[j]):
                shade = max(0, min(255, int((z + 5.0) * 25.5)))
                row.append(pack(i * step, j * step, z, shade, 80, 255 - shade))
            out.write(b"".join(row))


def write_threemf(path, objects, cells):
    path.write_bytes(threemf_package(threemf_model_xml(objects, cells)))


# The 20 MB grid holds 304 prisms of 64 sides, each tessellated into 252 triangles (two caps of 62
# and 128 on the sides), as OpenCASCADE's reader gives them.
TRIANGLES_OF_STEP_GRID = 304 * 252


def write_step_grid(path, size):
    writer = Path(__file__).resolve().parents[1] / "models" / "write-cad.mjs"
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([shutil.which("node") or "node", str(writer), folder, "--big", str(size)],
                       check=True, timeout=600)
        shutil.move(Path(folder) / "grid.step", path)


SPECS = [
    ModelSpec("cube-stl", "cube-12.stl", 12, "12-triangle cube STL", write_cube_stl),
    ModelSpec("stl-25mb", "sheet-500k.stl", 500_000, "25 MB binary STL, 500k triangles",
              lambda path: write_sheet_stl(path, 500)),
    ModelSpec("stl-100mb", "sheet-2m.stl", 2_000_000, "100 MB binary STL, 2M triangles",
              lambda path: write_sheet_stl(path, 1000)),
    ModelSpec("glb-36mb", "sheet-2m.glb", 2_000_000, "36 MB GLB, 2M triangles, indexed",
              lambda path: write_sheet_glb(path, 1000)),
    ModelSpec("glb-draco-2m", "sheet-2m-draco.glb", 2_000_000,
              "GLB, the 2M-triangle sheet compressed with Draco (edgebreaker, 14-bit positions)",
              lambda path: write_draco_glb(path, 1000)),
    ModelSpec("obj-18mb", "sheet-500k.obj", 500_000, "18 MB OBJ, 500k triangles (v and f lines)",
              lambda path: write_sheet_obj(path, 500)),
    ModelSpec("3mf-200", "sheets-200x5k.3mf", 1_000_000, "7.8 MB 3MF, 200 objects of 5k triangles",
              lambda path: write_threemf(path, 200, 50)),
    ModelSpec("ply-cloud-5m", "cloud-5m.ply", 0, "75 MB PLY, 5M coloured points, no faces",
              lambda path: write_cloud_ply(path, 2500, 2000)),
    ModelSpec("step-20mb", "grid-prisms.step", TRIANGLES_OF_STEP_GRID,
              "20 MB STEP assembly, 304 named and coloured prisms of 64 sides",
              lambda path: write_step_grid(path, 20_000_000)),
    # The 3MF row's reference: our own open of an STL with the same triangle count.
    ModelSpec("stl-1m", "sheet-1m.stl", 1_000_000, "50 MB binary STL, 1M triangles (3MF reference)",
              lambda path: write_sheet_stl(path, 1000, 500)),
]
BY_NAME = {spec.name: spec for spec in SPECS}


def cached_path(folder, spec):
    stem, dot, extension = spec.file_name.rpartition(".")
    return Path(folder) / f"{stem}-v{VERSION}{dot}{extension}"


def ensure(folder, names=None, log=None):
    """Writes the files of `names` (every file when None) that the folder lacks; returns their paths."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    paths = {}
    for name in names or [spec.name for spec in SPECS]:
        if name not in BY_NAME:
            raise ValueError(f"no model file named {name!r}; known: {', '.join(BY_NAME)}")
        spec = BY_NAME[name]
        path = cached_path(folder, spec)
        if not path.exists():
            if log:
                log(f"writing {path} ({spec.label})")
            partial = path.with_name(path.name + f".partial-{os.getpid()}")
            try:
                spec.write(partial)
                os.replace(partial, path)
            finally:
                partial.unlink(missing_ok=True)
        paths[name] = path
    return paths


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        print("\nnames: " + ", ".join(BY_NAME))
        return 0 if len(argv) >= 2 else 2
    try:
        paths = ensure(argv[1], argv[2:] or None, log=lambda text: print(text, file=sys.stderr))
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    for name, path in paths.items():
        spec = BY_NAME[name]
        print(f"{name:10} {path.stat().st_size / 1e6:9.2f} MB {spec.triangles:>9} triangles  {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
