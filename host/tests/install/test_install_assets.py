#!/usr/bin/env python3
"""Checks of the images and sample models that the repository ships: each is exactly what its
generator writes, each container holds the images it must, and each sample mesh is sound.

Run by CTest, one test class per entry:

    test_install_assets.py --source-dir REPO ProductImages
"""

from __future__ import annotations

import argparse
import io
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
import zlib
from collections import Counter
from pathlib import Path

SOURCE_DIR = Path()  # set from the command line

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CORE_NS = "{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}"


def decode_png(data: bytes) -> tuple[int, int, list[bytes]]:
    """Width, height and RGBA rows of an 8-bit RGBA, non-interlaced PNG."""
    if data[:8] != PNG_SIGNATURE:
        raise AssertionError("not a PNG file")
    offset, idat, header = 8, b"", None
    while offset < len(data):
        (length,) = struct.unpack(">I", data[offset : offset + 4])
        kind = data[offset + 4 : offset + 8]
        body = data[offset + 8 : offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length : offset + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise AssertionError(f"bad CRC in chunk {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise AssertionError(f"not 8-bit RGBA without interlace: {header}")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def read_ico(data: bytes) -> list[tuple[int, int, int, bytes]]:
    """(width, height, bit count, payload) of each image of an ICO file, in directory order."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if (reserved, kind) != (0, 1):
        raise AssertionError("not an icon file")
    images, ends = [], []
    for i in range(count):
        entry = data[6 + 16 * i : 22 + 16 * i]
        width, height, _, _, planes, bits, size, offset = struct.unpack("<BBBBHHII", entry)
        if planes != 1 or offset + size > len(data):
            raise AssertionError(f"entry {i} is malformed")
        ends.append((offset, offset + size))
        images.append((width or 256, height or 256, bits, data[offset : offset + size]))
    ends.sort()
    if any(a[1] > b[0] for a, b in zip(ends, ends[1:])) or ends[0][0] < 6 + 16 * count:
        raise AssertionError("icon images overlap")
    return images


def read_icns(data: bytes) -> list[tuple[bytes, bytes]]:
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        raise AssertionError("not an icns file of its stated length")
    entries, offset = [], 8
    while offset < len(data):
        kind = data[offset : offset + 4]
        (length,) = struct.unpack(">I", data[offset + 4 : offset + 8])
        entries.append((kind, data[offset + 8 : offset + length]))
        offset += length
    if offset != len(data):
        raise AssertionError("icns entries overrun the file")
    return entries


def check_closed_mesh(test: unittest.TestCase, vertices, triangles) -> None:
    """Every edge shared by two triangles running it in opposite directions, faces outwards."""
    directed = Counter(
        edge for a, b, c in triangles for edge in ((a, b), (b, c), (c, a))
    )
    test.assertEqual([e for e, n in directed.items() if n != 1], [], "edge used twice one way")
    test.assertEqual([e for e in directed if (e[1], e[0]) not in directed], [], "open edge")
    volume = 0.0
    for a, b, c in triangles:
        (px, py, pz), (qx, qy, qz), (rx, ry, rz) = vertices[a], vertices[b], vertices[c]
        volume += (
            px * (qy * rz - qz * ry) - py * (qx * rz - qz * rx) + pz * (qx * ry - qy * rx)
        ) / 6
    test.assertGreater(volume, 0, "faces point inwards")


class ProductImages(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = Path(tempfile.mkdtemp(prefix="vorn-images-"))
        result = subprocess.run(
            [sys.executable, str(SOURCE_DIR / "host/tools/draw_icons.py"), str(cls.scratch)],
            capture_output=True,
            text=True,
            timeout=300,
        )
        if result.returncode != 0:
            raise AssertionError(f"draw_icons.py failed:\n{result.stderr}")

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def committed(self, relative: str) -> bytes:
        return (SOURCE_DIR / relative).read_bytes()

    def test_committed_images_are_what_the_generator_draws(self) -> None:
        written = sorted(
            p.relative_to(self.scratch) for p in self.scratch.rglob("*") if p.is_file()
        )
        self.assertGreaterEqual(len(written), 15)
        for relative in written:
            with self.subTest(file=str(relative)):
                fresh = (self.scratch / relative).read_bytes()
                self.assertEqual(self.committed(str(relative)), fresh)

    def test_logo_is_the_mark_on_a_transparent_ground(self) -> None:
        width, height, rows = decode_png(self.committed("ui/assets/logo.png"))
        self.assertEqual((width, height), (512, 512))
        for x, y in ((0, 0), (511, 0), (0, 511), (511, 511), (256, 4), (4, 256)):
            with self.subTest(corner=(x, y)):
                self.assertEqual(rows[y][4 * x + 3], 0)
        colours = Counter(
            row[i : i + 4] for row in rows for i in range(0, len(row), 4) if row[i + 3] == 255
        )
        opaque = sum(colours.values())
        self.assertGreater(opaque, 0.4 * 512 * 512)  # the mark fills the middle of the image
        for accent in (bytes.fromhex("5aa8b2ff"), bytes.fromhex("b7c7d8ff")):
            with self.subTest(colour=accent.hex()):
                self.assertGreater(colours[accent], 0.05 * opaque)
        # Six flat-shaded facets, not noise: their shades cover nearly all of the mark.
        self.assertGreater(sum(n for _, n in colours.most_common(6)), 0.95 * opaque)

    def test_bundle_pngs_have_their_sizes(self) -> None:
        for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
            with self.subTest(file=name):
                width, height, _ = decode_png(self.committed(f"host/icons/{name}"))
                self.assertEqual((width, height), (size, size))

    def test_page_icon_holds_one_256_pixel_png(self) -> None:
        images = read_ico(self.committed("ui/public/favicon.ico"))
        self.assertEqual([(w, h, bits) for w, h, bits, _ in images], [(256, 256, 32)])
        self.assertEqual(decode_png(images[0][3])[:2], (256, 256))

    def test_windows_icon_holds_six_pngs_in_order(self) -> None:
        images = read_ico(self.committed("host/icons/icon.ico"))
        sizes = [32, 16, 24, 48, 64, 256]
        self.assertEqual([(w, h, bits) for w, h, bits, _ in images], [(s, s, 32) for s in sizes])
        for (_, _, _, payload), size in zip(images, sizes):
            with self.subTest(size=size):
                width, height, rows = decode_png(payload)
                self.assertEqual((width, height), (size, size))
        # The window's own icon is the first image as raw RGBA: 32 x 32 x 4 bytes.
        self.assertEqual(len(b"".join(decode_png(images[0][3])[2])), 4096)

    def test_apple_icon_holds_three_pngs(self) -> None:
        entries = read_icns(self.committed("host/icons/icon.icns"))
        self.assertEqual([kind for kind, _ in entries], [b"ic07", b"ic08", b"ic09"])
        for (kind, payload), size in zip(entries, (128, 256, 512)):
            with self.subTest(kind=kind):
                self.assertEqual(decode_png(payload)[:2], (size, size))


class SampleModels(unittest.TestCase):
    def test_committed_samples_are_what_the_generator_makes(self) -> None:
        node = shutil.which("node")
        self.assertIsNotNone(node, "node is needed to make the samples")
        with tempfile.TemporaryDirectory(prefix="vorn-samples-") as scratch:
            result = subprocess.run(
                [node, str(SOURCE_DIR / "samples/make_samples.mjs"), scratch],
                capture_output=True,
                text=True,
                timeout=120,
            )
            self.assertEqual(result.returncode, 0, result.stderr)
            for name in ("sample.3mf", "bracket.stl"):
                with self.subTest(file=name):
                    fresh = (Path(scratch) / name).read_bytes()
                    self.assertEqual((SOURCE_DIR / "samples" / name).read_bytes(), fresh)

    def test_3mf_assembly(self) -> None:
        data = (SOURCE_DIR / "samples/sample.3mf").read_bytes()
        self.assertLess(len(data), 200_000)
        with zipfile.ZipFile(io.BytesIO(data)) as package:
            self.assertIsNone(package.testzip())
            rels = ET.fromstring(package.read("_rels/.rels"))
            targets = [r.get("Target") for r in rels]
            self.assertEqual(targets, ["/3D/3dmodel.model"])
            self.assertIn(b'Extension="model"', package.read("[Content_Types].xml"))
            model = ET.fromstring(package.read("3D/3dmodel.model"))
        self.assertEqual(model.get("unit"), "millimeter")
        objects = {o.get("id"): o for o in model.iter(f"{CORE_NS}object")}
        names = [o.get("name") for o in objects.values()]
        self.assertEqual(names, ["Base plate", "Gear", "Shaft", "Cap"])
        items = [i.get("objectid") for i in model.iter(f"{CORE_NS}item")]
        self.assertEqual(items, list(objects))
        for object_id, element in objects.items():
            with self.subTest(object=element.get("name")):
                vertices = [
                    tuple(float(v.get(axis)) for axis in "xyz")
                    for v in element.iter(f"{CORE_NS}vertex")
                ]
                triangles = [
                    tuple(int(t.get(k)) for k in ("v1", "v2", "v3"))
                    for t in element.iter(f"{CORE_NS}triangle")
                ]
                self.assertGreaterEqual(len(triangles), 12)
                self.assertTrue(all(0 <= i < len(vertices) for t in triangles for i in t))
                check_closed_mesh(self, vertices, triangles)

    def test_binary_stl_bracket(self) -> None:
        data = (SOURCE_DIR / "samples/bracket.stl").read_bytes()
        (count,) = struct.unpack("<I", data[80:84])
        self.assertGreater(count, 0)
        self.assertEqual(len(data), 84 + 50 * count)
        self.assertFalse(data.startswith(b"solid"))  # would be mistaken for ASCII STL
        index, vertices, triangles = {}, [], []
        for t in range(count):
            values = struct.unpack("<12f", data[84 + 50 * t : 84 + 50 * t + 48])
            corners = []
            for k in range(3):
                point = values[3 + 3 * k : 6 + 3 * k]
                if point not in index:
                    index[point] = len(vertices)
                    vertices.append(point)
                corners.append(index[point])
            triangles.append(tuple(corners))
        check_closed_mesh(self, vertices, triangles)


def main() -> int:
    global SOURCE_DIR
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", type=Path, required=True)
    args, rest = parser.parse_known_args()
    SOURCE_DIR = args.source_dir.resolve()
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
