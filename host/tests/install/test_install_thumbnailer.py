#!/usr/bin/env python3
"""The installed thumbnailer, run the way the desktop runs it.

GNOME's thumbnail factory reads the thumbnailer entries under share/thumbnailers, takes the one
that claims the file's type and runs its Exec line inside bubblewrap: no display, no network, the
input file alone visible read-only and one writable output folder. These tests do the same with
a fresh `cmake --install` and with the Debian package, one test class per CTest entry:

    test_install_thumbnailer.py --build-dir BUILD --fixtures FOLDER ThumbnailerInstall
"""

from __future__ import annotations

import argparse
import configparser
import io
import json
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

from test_install_assets import decode_png  # the same PNG reader as the image checks

APP_ID = "com.vorn.3dviewer"
ENTRY = f"{APP_ID}.thumbnailer"
PROGRAM = "vorn-3d-thumbnailer"
SIZES = (128, 256)
# Libraries that would tie the thumbnailer to a display or a toolkit.
DISPLAY_LIBRARIES = ("libgtk", "libgdk", "libwebkit", "libX11", "libxcb", "libwayland", "libEGL",
                     "libGL", "libOSMesa", "libglib")

BUILD_DIR = Path()
FIXTURES = Path()
# The format table: which formats the thumbnailer draws ("thumbnail": true) and which it declines.
FORMATS = json.loads((Path(__file__).resolve().parents[3] / "formats.json").read_text())["formats"]


def run(args: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def read_entry(path: Path, group: str) -> dict[str, str]:
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser[group])


def encode_png(width: int, height: int, rgb: tuple[int, int, int]) -> bytes:
    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    row = b"\0" + bytes(rgb) * width
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(row * height))
        + chunk(b"IEND", b"")
    )


def pictured_package() -> bytes:
    """A 3MF that carries its own picture, green and twice as wide as tall, in Metadata/thumbnail.png."""
    source = zipfile.ZipFile(FIXTURES / "two-objects.3mf")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        for name in source.namelist():
            package.writestr(name, source.read(name))
        package.writestr("Metadata/thumbnail.png", encode_png(96, 48, (0, 200, 0)))
    return out.getvalue()


class Sandbox:
    """Runs an entry's Exec line as GNOME's thumbnail factory does, inside bubblewrap."""

    def __init__(self, entry: dict[str, str], bin_dir: Path, scratch: Path):
        self.entry, self.bin_dir, self.scratch = entry, bin_dir, scratch

    def thumbnail(self, model: Path, size: int) -> tuple[subprocess.CompletedProcess, Path]:
        out_dir = Path(tempfile.mkdtemp(dir=self.scratch, prefix="out-"))
        inside = f"/tmp/gnome-desktop-file-to-thumbnail{model.suffix}"
        words = [
            {"%i": inside, "%o": "/tmp/out/thumbnail.png", "%s": str(size)}.get(w, w)
            for w in shlex.split(self.entry["Exec"])
        ]
        command = [
            "bwrap",
            "--ro-bind", "/usr", "/usr",
            "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache",
            "--symlink", "usr/bin", "/bin",
            "--symlink", "usr/lib", "/lib",
            "--symlink", "usr/lib64", "/lib64",
            "--proc", "/proc",
            "--dev", "/dev",
            "--tmpfs", "/tmp",
            "--ro-bind", str(self.bin_dir), str(self.bin_dir),
            "--ro-bind", str(model), inside,
            "--bind", str(out_dir), "/tmp/out",
            "--chdir", "/",
            "--unshare-all",
            "--die-with-parent",
            "--clearenv",
            "--setenv", "PATH", f"{self.bin_dir}:/usr/bin",
            *words,
        ]
        return run(command), out_dir


class ThumbnailerChecks:
    """Checks shared by the installed tree and the unpacked package; set entry_path, bin_dir."""

    entry_path: Path
    bin_dir: Path
    desktop_entry: Path
    scratch: Path

    def entry(self) -> dict[str, str]:
        return read_entry(self.entry_path, "Thumbnailer Entry")

    def test_entry_keys(self) -> None:
        entry = self.entry()
        self.assertEqual(entry["TryExec"], PROGRAM)
        self.assertEqual(entry["Exec"], f"{PROGRAM} %i %o %s")
        desktop = read_entry(self.desktop_entry, "Desktop Entry")
        claimed = entry["MimeType"].rstrip(";").split(";")
        drawn = [f["mimeType"] for f in FORMATS if f["thumbnail"]]
        declined = {f["mimeType"] for f in FORMATS if not f["thumbnail"]} - set(drawn)
        self.assertEqual(claimed, list(dict.fromkeys(drawn)))
        self.assertTrue(declined, "the table lists no format the thumbnailer declines")
        self.assertEqual(declined & set(claimed), set())
        self.assertLessEqual(set(claimed), set(desktop["MimeType"].rstrip(";").split(";")))
        self.assertTrue(entry["MimeType"].endswith(";"))
        self.assertEqual(set(entry), {"TryExec", "Exec", "MimeType"})

    def test_program_needs_no_display_library(self) -> None:
        program = self.bin_dir / self.entry()["TryExec"]
        self.assertTrue(program.is_file() and program.stat().st_mode & 0o111, f"{program} missing")
        libraries = run(["ldd", str(program)]).stdout
        for name in DISPLAY_LIBRARIES:
            with self.subTest(library=name):
                self.assertNotIn(name, libraries)

    def test_each_format_in_the_sandbox(self) -> None:
        sandbox = Sandbox(self.entry(), self.bin_dir, self.scratch)
        pictured = self.scratch / "pictured.3mf"
        pictured.write_bytes(pictured_package())
        # The file, and whether the middle of the picture shows it (a lone triangle seen at an
        # angle leaves the middle empty).
        cases = [
            (FIXTURES / "box-binary.stl", True),
            (FIXTURES / "box-text.stl", True),
            (FIXTURES / "box.obj", True),
            (FIXTURES / "box.ply", True),
            (FIXTURES / "triangle.gltf", False),
            (FIXTURES / "triangle.glb", False),
            (FIXTURES / "box-draco.glb", True),
            (FIXTURES / "box-meshopt.glb", True),
            (FIXTURES / "two-objects.3mf", False),
            (FIXTURES / "assembly.3mf", True),
            (pictured, True),
            (FIXTURES / "cube.step", True),
            (FIXTURES / "box.igs", True),
            (FIXTURES / "box.brep", True),
        ]
        # CAD files read through OpenCASCADE inside the sandbox: the channels that stand out in
        # their parts' colours (the assembly's red block and blue block).
        coloured = {FIXTURES / "two-blocks.step": (0, 2)}
        cases += [(model, False) for model in coloured]
        # Clouds: the colours their points show as they are (a cloud covers little of the picture).
        clouds = {
            FIXTURES / "cloud.ply": ((255, 0, 0), (0, 0, 255)),
            FIXTURES / "cloud.glb": ((0, 255, 0), (255, 255, 0)),
            FIXTURES / "vertices.obj": ((0xB7, 0xC7, 0xD8),),
        }
        cases += [(cloud, False) for cloud in clouds]
        for model, middle in cases:
            for size in SIZES:
                with self.subTest(model=model.name, size=size):
                    result, out_dir = sandbox.thumbnail(model, size)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    width, height, rows = decode_png((out_dir / "thumbnail.png").read_bytes())
                    self.assertEqual((width, height), (size, size))
                    for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                        self.assertEqual(rows[y][4 * x + 3], 0, f"corner {x},{y} is not clear")
                    if model in clouds:
                        pixels = [
                            tuple(row[i : i + 4]) for row in rows for i in range(0, len(row), 4)
                        ]
                        for colour in clouds[model]:
                            self.assertGreaterEqual(pixels.count((*colour, 255)), 5, colour)
                        continue
                    opaque = sum(row[i] == 255 for row in rows for i in range(3, len(row), 4))
                    self.assertGreater(opaque, size * size // 20)
                    for channel in coloured.get(model, ()):
                        standing_out = sum(
                            row[i + 3] == 255
                            and row[i + channel] > 2 * row[i + (channel + 1) % 3] + 40
                            and row[i + channel] > 2 * row[i + (channel + 2) % 3] + 40
                            for row in rows
                            for i in range(0, len(row), 4)
                        )
                        self.assertGreater(standing_out, size * size // 20, f"channel {channel}")
                    centre = rows[size // 2][4 * (size // 2) : 4 * (size // 2) + 4]
                    if model is pictured:
                        self.assertEqual(tuple(centre), (0, 200, 0, 255))
                    elif middle:
                        self.assertEqual(centre[3], 255)

    def test_bad_input_in_the_sandbox_writes_nothing(self) -> None:
        sandbox = Sandbox(self.entry(), self.bin_dir, self.scratch)
        bomb = io.BytesIO()
        with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED) as package:
            package.writestr("3D/3dmodel.model", b"<model>" + b" " * (16 << 20))
        cases = {
            "garbage.3mf": b"PK\x03\x04 not really a zip",
            "bomb.3mf": bomb.getvalue(),
            "truncated.stl": (FIXTURES / "box-binary.stl").read_bytes()[:300],
            "truncated.step": (FIXTURES / "two-blocks.step").read_bytes()[:2000],
            # A format the viewer opens but the thumbnailer does not draw, holding a binary STL.
            **{
                f"declined.{f['extension']}": (FIXTURES / "box-binary.stl").read_bytes()
                for f in FORMATS
                if not f["thumbnail"]
            },
            "outside.gltf": (
                b'{"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],'
                b'"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],'
                b'"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],'
                b'"bufferViews":[{"buffer":0,"byteLength":36}],'
                b'"buffers":[{"byteLength":36,"uri":"/etc/hostname"}]}'
            ),
        }
        for name, data in cases.items():
            with self.subTest(model=name):
                model = self.scratch / name
                model.write_bytes(data)
                result, out_dir = sandbox.thumbnail(model, 128)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(f"{PROGRAM}: "), result.stderr)
                self.assertEqual(list(out_dir.iterdir()), [])


class ThumbnailerInstall(ThumbnailerChecks, unittest.TestCase):
    """A fresh `cmake --install` of the build folder."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = Path(tempfile.mkdtemp(prefix="vorn-thumb-install-"))
        prefix = cls.scratch / "prefix"
        result = run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix),
                      "--component", "viewer"])
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")
        cls.entry_path = prefix / "share" / "thumbnailers" / ENTRY
        cls.desktop_entry = prefix / "share" / "applications" / f"{APP_ID}.desktop"
        cls.bin_dir = prefix / "bin"

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.scratch, ignore_errors=True)


class ThumbnailerPackage(ThumbnailerChecks, unittest.TestCase):
    """The Debian package, unpacked."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = Path(tempfile.mkdtemp(prefix="vorn-thumb-deb-"))
        # CPack first brings the build folder up to date, which can take long.
        cpack = subprocess.run(
            ["cpack", "--config", str(BUILD_DIR / "CPackConfig.cmake"), "-B",
             str(cls.scratch / "package")], capture_output=True, text=True, timeout=800)
        if cpack.returncode != 0:
            raise AssertionError(f"cpack failed:\n{cpack.stdout}{cpack.stderr}")
        (deb,) = (cls.scratch / "package").glob("*.deb")
        root = cls.scratch / "root"
        result = run(["dpkg", "-x", str(deb), str(root)])
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        cls.entry_path = root / "usr" / "share" / "thumbnailers" / ENTRY
        cls.desktop_entry = root / "usr" / "share" / "applications" / f"{APP_ID}.desktop"
        cls.bin_dir = root / "usr" / "bin"

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.scratch, ignore_errors=True)


def main() -> int:
    global BUILD_DIR, FIXTURES
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=Path, required=True)
    parser.add_argument("--fixtures", type=Path, required=True)
    args, rest = parser.parse_known_args()
    BUILD_DIR, FIXTURES = args.build_dir.resolve(), args.fixtures.resolve()
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
