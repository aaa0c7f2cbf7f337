"""The side-file cases of the real program, shared by the ways a model is opened from a path
(second launch, drop): the side-file models of the repository's generator, the colours a
screenshot shows of them, and a watch on the files the program opens."""

import signal
import subprocess
import time

import harness
from model_files import filled_box_stl
from screen_reader import Pointer, launch_again, shown, wait_picture, wait_screen

SECRET_PNG_STATUS = "Ready · 1 texture missing ({})"


def write_fixtures(folder):
    """The side-file models of the repository's generator, written into `folder`."""
    generator = harness.source_dir() / "testkit" / "models" / "write-side-files.mjs"
    subprocess.run(["node", str(generator), str(folder)], check=True, timeout=120)


def colour_regions(path, box):
    """Counts the clearly red and clearly green pixels of `box` in the screenshot at `path`, and
    the mean x of each."""
    x, y, width, height = box
    raw = subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=60).stdout
    regions = {"red": [0, 0], "green": [0, 0]}
    for i in range(0, len(raw) - 2, 3):
        r, g, b = raw[i], raw[i + 1], raw[i + 2]
        if r > 80 and r > 2 * g and r > 2 * b:
            kind = "red"
        elif g > 80 and g > 2 * r and g > 2 * b:
            kind = "green"
        else:
            continue
        regions[kind][0] += 1
        regions[kind][1] += (i // 3) % width
    return {kind: (count, total / count if count else None)
            for kind, (count, total) in regions.items()}


class FileOpens:
    """strace attached to every thread of the running program, logging the files it opens."""

    def __init__(self, pid, log):
        self.log = log
        self.process = subprocess.Popen(
            ["strace", "-f", "-p", str(pid), "-e", "trace=open,openat,openat2", "-o", str(log)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def opened(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)  # strace detaches and lets the program run
            self.process.wait(timeout=30)


class TwoColours:
    """For a test class whose `desktop` and `pointer` show the viewer: reads the red and green
    regions of the view from screenshots."""

    def regions(self, name, accept):
        """The red and green regions of the view, once a screenshot shows what `accept` holds
        (or the last one when none does)."""
        canvas = self.pointer.rect(".viewport canvas")
        return wait_picture(self.desktop, name, lambda shot: colour_regions(shot, canvas), accept)

    def assert_two_colours(self, name):
        """The model shows red on the left and green on the right."""
        regions = self.regions(name, lambda found: found["red"][0] > 2000
                               and found["green"][0] > 2000)
        (red, red_x), (green, green_x) = regions["red"], regions["green"]
        self.assertGreater(red, 2000, regions)
        self.assertGreater(green, 2000, regions)
        self.assertLess(red_x, green_x, "red on the left, green on the right")


class SideFileCases(TwoColours):
    """The cases, for a test class (with harness.ViewerSuite) that names its desktop in
    `desktop_label` and opens a model with `open_model(path)`: the separate glTF shows its
    texture and the OBJ its material colours, and references that leave the model's folder are
    refused without the file being opened, which strace, watching every open of the program,
    shows."""

    desktop_label = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop(cls.desktop_label).__enter__()
        try:
            cls.files = cls.desktop.folder / "files"
            write_fixtures(cls.files)
            cls.viewer = harness.Viewer(cls.desktop, [])
            cls.viewer.wait_loaded()
            cls.pointer = Pointer(cls.viewer)
        except BaseException:
            cls.tearDownClass()
            raise

    def open_model(self, path):
        raise NotImplementedError

    def test_separate_gltf_shows_its_texture(self):
        self.open_model(self.files / "separate" / "scene.gltf")
        state = wait_screen(self.viewer, shown("scene.gltf"), "the separate glTF")
        self.assertEqual(state["stats"]["Vertices"], "4")
        self.assert_two_colours(f"{self.desktop_label}-separate-gltf")

    def test_obj_shows_its_material_colours(self):
        self.open_model(self.files / "obj" / "box.obj")
        wait_screen(self.viewer, shown("box.obj"), "the OBJ with its materials")
        self.assert_two_colours(f"{self.desktop_label}-obj")

    def test_references_out_of_the_folder_are_never_opened(self):
        deep = self.files / "escape" / "deep"
        marker = self.desktop.file("marker.stl", filled_box_stl(1, 1, 1, faces=12))
        opens = FileOpens(self.viewer.process.pid, self.desktop.folder / "opens.log")
        try:
            # strace watches once it sees the program open the marker.
            deadline = time.monotonic() + 60
            while str(marker) not in opens.opened():
                self.assertLess(time.monotonic(), deadline, "strace never saw the marker opened")
                self.assertEqual(launch_again(self.desktop, marker)[0], 0)
                time.sleep(1.0)
            wait_screen(self.viewer, shown("marker.stl"), "the marker")

            for name, reference in (("buffer-up.gltf", "../../secret.bin"),
                                    ("buffer-root.gltf", "/etc/passwd")):
                self.open_model(deep / name)
                state = wait_screen(
                    self.viewer, lambda s, r=reference: "outside the model's folder"
                    in (s["status"] or "") and f'"{r}"' in s["status"], f"{name} refused")
                # The refused file leaves the window naming the model it still shows.
                self.assertEqual(state["subtitle"], "marker.stl")

            secret_png = self.files / "secret.png"
            for name, reference in (("texture-up.gltf", "../../secret.png"),
                                    ("texture-root.gltf", str(secret_png))):
                self.open_model(deep / name)
                wait_screen(self.viewer, shown(name, SECRET_PNG_STATUS.format(reference)),
                            f"{name} without its texture")
                regions = self.regions(f"{self.desktop_label}-{name}",
                                       lambda found: found["red"][0] + found["green"][0] < 200)
                self.assertLess(regions["red"][0] + regions["green"][0], 200, regions)
        finally:
            opens.stop()

        log = opens.opened()
        self.assertIn("scene.bin", log, "strace sees the side files the program does read")
        for line in log.splitlines():
            self.assertNotIn("secret", line)
            self.assertNotIn("/etc/passwd", line)
