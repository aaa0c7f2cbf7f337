#!/usr/bin/env python3
"""Checks of the installed program: desktop entry, AppStream metadata, MIME associations, the
Debian package and the program started from that package under Xvfb.

Run by CTest, one test class per entry:

    test_install.py --build-dir BUILD --source-dir REPO DesktopEntry

Every test installs the build folder into a fresh temporary prefix (or unpacks a freshly built
package) and looks at the result with the same desktop tools a user's system runs.
"""

from __future__ import annotations

import argparse
import configparser
import io
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

APP_ID = "com.vorn.3dviewer"
# GApplication ids may not have an element that starts with a digit, so the running program
# registers, and names its windows, with this form of the id.
BUS_APP_ID = "com.vorn._3dviewer"
DESKTOP_FILE = f"{APP_ID}.desktop"
PRODUCT_NAME = "VORN 3D Viewer"
DESCRIPTION = "A lightweight desktop 3D file viewer."
EXECUTABLE = "vorn-3d-viewer"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)

# Set from the command line before the tests run.
BUILD_DIR = Path()
SOURCE_DIR = Path()
# The CMake project's version, and extension → MIME type from the format table: what the installed
# system must give each extension (from the freedesktop.org database or from our own package).
VERSION = ""
MODEL_TYPES: dict[str, str] = {}


def project_version(build_dir: Path) -> str:
    cache = (build_dir / "CMakeCache.txt").read_text()
    match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(\S+)$", cache, re.MULTILINE)
    if not match:
        raise SystemExit(f"{build_dir}: the CMake cache names no project version")
    return match.group(1)


def format_table(source_dir: Path) -> dict[str, str]:
    table = json.loads((source_dir / "formats.json").read_text())
    return {format["extension"]: format["mimeType"] for format in table["formats"]}


def own_mime_types(source_dir: Path) -> list[str]:
    """The types of the formats the table gives a MIME package entry of our own, sorted."""
    table = json.loads((source_dir / "formats.json").read_text())
    return sorted({f["mimeType"] for f in table["formats"] if "mimePackage" in f})


def run(args: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, text=True, timeout=240, **kwargs)


def install_into(prefix: Path) -> None:
    result = run(
        ["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix), "--component", "viewer"]
    )
    if result.returncode != 0:
        raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")


def build_package(out_dir: Path) -> Path:
    # CPack first brings the build folder up to date, which can mean a long build; it runs in a
    # process group of its own so that a time-out ends the whole build and not just CPack.
    cpack = subprocess.Popen(
        ["cpack", "--config", str(BUILD_DIR / "CPackConfig.cmake"), "-B", str(out_dir)],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
        start_new_session=True,
    )
    try:
        output, _ = cpack.communicate(timeout=800)
    except subprocess.TimeoutExpired:
        os.killpg(cpack.pid, signal.SIGKILL)
        cpack.communicate()
        raise AssertionError("cpack did not finish in time")
    if cpack.returncode != 0:
        raise AssertionError(f"cpack failed:\n{output}")
    packages = sorted(out_dir.glob("*.deb"))
    if len(packages) != 1:
        raise AssertionError(f"expected one package in {out_dir}, found {packages}")
    return packages[0]


def png_header(path: Path) -> tuple[int, int, int]:
    """Width, height and colour type of a PNG file."""
    data = path.read_bytes()[:33]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    width, height, _depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, colour


def read_desktop_entry(path: Path) -> dict[str, str]:
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def sample_models(folder: Path) -> dict[str, Path]:
    """One small file per supported extension, in both letter cases, made here."""
    stl = bytearray(b"binary stl made by the install test".ljust(80, b" "))
    stl += struct.pack("<I", 1) + struct.pack("<12f", 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0) + b"\0\0"
    obj = b"# a triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
    ply = (
        b"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        b"property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
        b"0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"
    )
    gltf = json.dumps({"asset": {"version": "2.0"}, "scenes": [{"nodes": []}]}).encode()
    glb_json = b'{"asset":{"version":"2.0"}}  '
    glb = (
        b"glTF"
        + struct.pack("<II", 2, 12 + 8 + len(glb_json))
        + struct.pack("<I", len(glb_json))
        + b"JSON"
        + glb_json
    )
    # A 3DS file opens with its main chunk, 0x4D4D, which the desktop's database looks for.
    tds = struct.pack("<HI", 0x4D4D, 6 + 6) + struct.pack("<HI", 0x3D3D, 6)
    package = io.BytesIO()
    with zipfile.ZipFile(package, "w") as archive:
        archive.writestr("[Content_Types].xml", "<Types/>")
        archive.writestr("3D/3dmodel.model", "<model/>")
    # One sample for every format of the table: a format added there without one here is a KeyError.
    samples = {
        "stl": bytes(stl),
        "obj": obj,
        "3mf": package.getvalue(),
        "gltf": gltf,
        "glb": glb,
        "ply": ply,
        "amf": b'<?xml version="1.0"?>\n<amf unit="millimeter"></amf>\n',
        "off": b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
        "3ds": tds,
        "dae": b'<?xml version="1.0"?>\n<COLLADA version="1.4.1"></COLLADA>\n',
        "fbx": b"; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n",
        "wrl": b"#VRML V2.0 utf8\nShape {}\n",
        "vrml": b"#VRML V2.0 utf8\nShape {}\n",
        # A 3DM file opens with its signature, which the MIME package looks for, and its version.
        "3dm": b"3D Geometry File Format        7",
        "step": b"ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n",
        "stp": b"ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n",
        "iges": b" " * 72 + b"S      1\n",
        "igs": b" " * 72 + b"S      1\n",
        "brep": b"DBRep_DrawableShape\n\nCASCADE Topology V1, (c) Matra-Datavision\n",
    }
    files = {}
    for extension in MODEL_TYPES:
        data = samples[extension]
        for name in (f"part.{extension}", f"PART.{extension.upper()}"):
            path = folder / name
            path.write_bytes(data)
            files[name] = path
    return files


class InstalledTree(unittest.TestCase):
    """A fresh `cmake --install` of the build folder for each test class."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = Path(tempfile.mkdtemp(prefix="vorn-install-"))
        cls.prefix = cls.scratch / "prefix"
        install_into(cls.prefix)
        cls.share = cls.prefix / "share"

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.scratch, ignore_errors=True)


class DesktopEntry(InstalledTree):
    def test_entry_passes_desktop_file_validate(self) -> None:
        entry = self.share / "applications" / DESKTOP_FILE
        result = run(["desktop-file-validate", str(entry)])
        # SingleMainWindow belongs to version 1.5 of the desktop entry format; validators older
        # than desktop-file-utils 0.27 do not know it yet and report it as an unknown key.
        complaints = [
            line
            for line in (result.stdout + result.stderr).splitlines()
            if line.strip()
            and not re.search(r'key "SingleMainWindow" .* should start with "X-"', line)
        ]
        self.assertEqual(complaints, [])

    def test_entry_keys(self) -> None:
        entry = read_desktop_entry(self.share / "applications" / DESKTOP_FILE)
        expected = {
            "Type": "Application",
            "Name": PRODUCT_NAME,
            "Comment": DESCRIPTION,
            "Exec": f"{EXECUTABLE} %f",
            "Icon": APP_ID,
            "Terminal": "false",
            "Categories": "Graphics;Viewer;3DGraphics;",
            "SingleMainWindow": "true",
            "StartupWMClass": BUS_APP_ID,
        }
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), value)
        self.assertEqual(set(entry["MimeType"].rstrip(";").split(";")), set(MODEL_TYPES.values()))

    def test_executable_is_installed(self) -> None:
        program = self.prefix / "bin" / EXECUTABLE
        self.assertTrue(program.is_file(), f"{program} missing")
        self.assertTrue(os.access(program, os.X_OK))

    def test_theme_icons_have_their_size(self) -> None:
        icons = self.share / "icons" / "hicolor"
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = icons / f"{size}x{size}" / "apps" / f"{APP_ID}.png"
                self.assertEqual(png_header(path), (size, size, 6))  # 6: RGBA
        installed = {p.parent.parent.name for p in icons.glob(f"*/apps/{APP_ID}.png")}
        self.assertEqual(installed, {f"{s}x{s}" for s in ICON_SIZES})


class Metainfo(InstalledTree):
    def setUp(self) -> None:
        self.path = self.share / "metainfo" / f"{APP_ID}.metainfo.xml"

    def test_passes_appstreamcli_validate(self) -> None:
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", str(self.path)])
        output = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, output)
        # Errors and warnings fail; pedantic and informational notes are allowed.
        self.assertEqual(re.findall(r"^[EW]: .*$", output, re.MULTILINE), [], output)

    def test_fields(self) -> None:
        root = ET.parse(self.path).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        expected = {
            "id": APP_ID,
            "name": PRODUCT_NAME,
            "project_license": "MIT",
            "metadata_license": "CC0-1.0",
            "launchable": DESKTOP_FILE,
        }
        for tag, value in expected.items():
            with self.subTest(tag=tag):
                self.assertEqual(root.findtext(tag), value)
        self.assertEqual(root.find("launchable").get("type"), "desktop-id")
        self.assertTrue((self.share / "applications" / DESKTOP_FILE).is_file())
        self.assertEqual(root.find("content_rating").get("type"), "oars-1.1")
        self.assertTrue(root.findtext("url[@type='homepage']").startswith("https://"))
        self.assertTrue(root.findtext("summary"))
        self.assertTrue(root.findall("description/p"))
        releases = root.findall("releases/release")
        self.assertEqual([r.get("version") for r in releases], [VERSION])
        self.assertRegex(releases[0].get("date"), r"^\d{4}-\d{2}-\d{2}$")
        self.assertEqual(
            {m.text for m in root.findall("provides/mediatype")}, set(MODEL_TYPES.values())
        )


class MimeAssociations(InstalledTree):
    """The installed MIME package and desktop entry, as seen through temporary XDG set-ups.

    "merged": the package installed into the system's own prefix, where one MIME database is
    built from Debian's packages and ours together. "layered": an install into a prefix of its
    own, whose database lies beside the system's.
    """

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        applications = cls.share / "applications"
        cls.update("update-desktop-database", applications)
        ours = cls.share / "mime" / "packages" / f"{APP_ID}.xml"
        system_packages = sorted(Path("/usr/share/mime/packages").glob("*.xml"))
        roots = {}
        for setup, packages in (("merged", [ours, *system_packages]), ("layered", [ours])):
            root = cls.scratch / setup
            (root / "mime" / "packages").mkdir(parents=True)
            for package in packages:
                shutil.copy(package, root / "mime" / "packages" / package.name)
            cls.update("update-mime-database", root / "mime")
            (root / "applications").symlink_to(applications)
            roots[setup] = root
        home = cls.scratch / "home"
        for sub in ("data", "config", "empty-config"):
            (home / sub).mkdir(parents=True)
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "XDG_DATA_HOME": str(home / "data"),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_CONFIG_DIRS": str(home / "empty-config"),
        }
        cls.envs = {
            "merged": base | {"XDG_DATA_DIRS": str(roots["merged"])},
            "layered": base | {"XDG_DATA_DIRS": f"{roots['layered']}:/usr/share"},
        }
        cls.layered_mime = roots["layered"] / "mime"
        cls.models = sample_models(cls.scratch)

    @staticmethod
    def update(tool: str, folder: Path) -> None:
        result = run([tool, str(folder)])
        if result.returncode != 0:
            raise AssertionError(f"{tool} failed:\n{result.stdout}{result.stderr}")

    def xdg_mime(self, setup: str, *args: str, desktop: str | None = None) -> list[str]:
        env = dict(self.envs[setup])
        if desktop:
            env["XDG_CURRENT_DESKTOP"] = desktop
        result = run(["xdg-mime", *args], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split()

    def test_our_package_adds_only_what_debian_lacks(self) -> None:
        types = (self.layered_mime / "types").read_text().split()
        self.assertEqual(sorted(types), own_mime_types(SOURCE_DIR))
        self.assertTrue({"model/obj", "model/x-ply", "model/x-off", "model/step", "model/x-brep"} <= set(types), types)
        globs = (self.layered_mime / "globs2").read_text()
        self.assertRegex(globs, r"(?m)^60:model/obj:\*\.obj$")
        self.assertRegex(globs, r"(?m)^50:model/x-ply:\*\.ply$")
        for extension in ("step", "stp"):
            self.assertRegex(globs, rf"(?m)^50:model/step:\*\.{extension}$")

    def test_filetype_of_each_extension(self) -> None:
        # Without a desktop, xdg-mime asks File::MimeInfo; under GNOME it asks GIO. Both read the
        # shared MIME database through XDG_DATA_DIRS. File::MimeInfo ignores glob weights and
        # lets the first folder that knows an extension decide, so it only sees our OBJ rule
        # in one merged database, which is how the package lands on a system.
        cases = [("merged", None), ("merged", "GNOME"), ("layered", "GNOME")]
        for setup, desktop in cases:
            for name, path in self.models.items():
                extension = name.rsplit(".", 1)[1].lower()
                with self.subTest(setup=setup, desktop=desktop, file=name):
                    found = self.xdg_mime(setup, "query", "filetype", str(path), desktop=desktop)
                    self.assertTrue(found, "no type reported")
                    self.assertEqual(set(found), {MODEL_TYPES[extension]})

    def test_default_application_of_each_type(self) -> None:
        for setup in self.envs:
            for mime_type in MODEL_TYPES.values():
                with self.subTest(setup=setup, type=mime_type):
                    found = self.xdg_mime(setup, "query", "default", mime_type)
                    self.assertEqual(found, [DESKTOP_FILE])

    def test_unrelated_types_are_not_claimed(self) -> None:
        for mime_type in ("text/plain", "application/zip", "application/json", "image/png"):
            with self.subTest(type=mime_type):
                found = self.xdg_mime("merged", "query", "default", mime_type)
                self.assertNotIn(DESKTOP_FILE, found)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = Path(tempfile.mkdtemp(prefix="vorn-deb-"))
        cls.deb = build_package(cls.scratch)

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def field(self, name: str) -> str:
        result = run(["dpkg-deb", "--field", str(self.deb), name])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_file_name(self) -> None:
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(self.deb.name, f"{EXECUTABLE}_{VERSION}_{arch}.deb")

    def test_control_fields(self) -> None:
        expected = {
            "Package": EXECUTABLE,
            "Version": VERSION,
            "Section": "graphics",
            "Architecture": run(["dpkg", "--print-architecture"]).stdout.strip(),
        }
        for name, value in expected.items():
            with self.subTest(field=name):
                self.assertEqual(self.field(name), value)
        self.assertEqual(self.field("Description").splitlines()[0], DESCRIPTION)
        self.assertRegex(self.field("Maintainer"), r"^\S.* <[^@\s]+@[^@\s]+>$")

    def test_depends_on_runtime_libraries_only(self) -> None:
        info = run(["dpkg-deb", "--info", str(self.deb)])
        self.assertEqual(info.returncode, 0, info.stderr)
        depends = self.field("Depends")
        self.assertIn(depends, info.stdout)
        names = {re.split(r"[\s(]", d.strip())[0] for d in re.split(r"[,|]", depends)}
        for library in ("libgtk-4-1", "libwebkitgtk-6.0-4", "libbrotli1", "libc6", "libstdc++6"):
            with self.subTest(library=library):
                self.assertIn(library, names)
        self.assertEqual([n for n in names if n.endswith("-dev")], [])

    def test_contents(self) -> None:
        listing = run(["dpkg-deb", "--contents", str(self.deb)])
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files = {
            line.split()[-1].removeprefix(".")
            for line in listing.stdout.splitlines()
            if line.startswith("-")
        }
        expected = {
            f"/usr/bin/{EXECUTABLE}",
            "/usr/bin/vorn-3d-thumbnailer",
            f"/usr/share/thumbnailers/{APP_ID}.thumbnailer",
            f"/usr/share/applications/{DESKTOP_FILE}",
            f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
            f"/usr/share/mime/packages/{APP_ID}.xml",
        } | {f"/usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES}
        # The CAD reader beside the program, apart from it so that it can be replaced.
        expected |= {f"/usr/share/{EXECUTABLE}/occt/{name}" for name in (
            "occt-import-js.js", "occt-import-js.wasm", "license.occt-import-js.txt",
            "license.occt.txt")}
        self.assertEqual(files, expected)


class InstalledProgram(unittest.TestCase):
    """The program unpacked from the package, started under Xvfb with a model."""

    def setUp(self) -> None:
        self.scratch = Path(tempfile.mkdtemp(prefix="vorn-run-"))
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        deb = build_package(self.scratch / "package")
        self.root = self.scratch / "root"
        result = run(["dpkg", "-x", str(deb), str(self.root)])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.display = self.start_xvfb()

    def start_xvfb(self) -> str:
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        self.addCleanup(self.stop, xvfb)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        self.assertTrue(number.isdigit(), "Xvfb did not report a display")
        return f":{number}"

    @staticmethod
    def stop(process: subprocess.Popen) -> None:
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def find_window(self, env: dict[str, str], process: subprocess.Popen) -> str:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            self.assertIsNone(process.poll(), "the program ended before showing its window")
            found = run(["xdotool", "search", "--name", f"^{PRODUCT_NAME}$"], env=env)
            if found.stdout.split():
                return found.stdout.split()[0]
            time.sleep(0.5)
        self.fail(f'no window named "{PRODUCT_NAME}" appeared')

    def window_icon(self, env: dict[str, str], window: str, timeout: float = 30) -> str:
        """The window's _NET_WM_ICON as xprop prints it, once it has one (or the last reading)."""
        deadline = time.monotonic() + timeout
        while True:
            icon = run(["xprop", "-id", window, "_NET_WM_ICON"], env=env).stdout
            if "Icon (" in icon or time.monotonic() > deadline:
                return icon
            time.sleep(0.5)

    def test_starts_with_a_model_and_shows_its_window(self) -> None:
        model = self.scratch / "sample.3mf"
        shutil.copy(SOURCE_DIR / "samples" / "sample.3mf", model)
        runtime = self.scratch / "runtime"
        runtime.mkdir(mode=0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.scratch),
            "DISPLAY": self.display,
            "XDG_RUNTIME_DIR": str(runtime),
            "XDG_DATA_DIRS": f"{self.root / 'usr/share'}:/usr/share",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        }
        program = self.root / "usr" / "bin" / EXECUTABLE
        viewer = subprocess.Popen(
            ["dbus-run-session", "--", str(program), str(model)],
            env=env,
            cwd=self.scratch,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        self.addCleanup(self.stop, viewer)

        window = self.find_window(env, viewer)
        pid = run(["xdotool", "getwindowpid", window], env=env).stdout.strip()
        self.assertTrue(pid.isdigit(), "the window carries no process id")
        self.assertEqual(Path(f"/proc/{pid}/exe").resolve(), program.resolve())
        # Docks match the window to the desktop entry by its class.
        entry = read_desktop_entry(self.root / "usr/share/applications" / DESKTOP_FILE)
        wm_class = run(["xprop", "-id", window, "WM_CLASS"], env=env).stdout
        self.assertRegex(wm_class, rf'= "{re.escape(entry["StartupWMClass"])}", ')
        # The window's icon comes from the theme icons the package installed. GTK may set it after
        # the title that found the window, so a busy machine can ask before it is there.
        self.assertRegex(self.window_icon(env, window), r"Icon \(\d+ x \d+\)")

        self.stop(viewer)
        self.assertIsNotNone(viewer.poll())
        self.assertTrue(self.ended(int(pid)), "the program outlived its session")

    @staticmethod
    def ended(pid: int, timeout: float = 15) -> bool:
        """True once the process is gone or only a zombie waiting for its reaper."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
            except (FileNotFoundError, ProcessLookupError):
                return True
            if state == "Z":
                return True
            time.sleep(0.2)
        return False


def main() -> int:
    global BUILD_DIR, SOURCE_DIR, VERSION, MODEL_TYPES
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=Path, required=True)
    parser.add_argument("--source-dir", type=Path, required=True)
    args, rest = parser.parse_known_args()
    BUILD_DIR, SOURCE_DIR = args.build_dir.resolve(), args.source_dir.resolve()
    VERSION, MODEL_TYPES = project_version(BUILD_DIR), format_table(SOURCE_DIR)
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
