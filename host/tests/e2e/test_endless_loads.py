"""Small hostile files that once kept a load from ending, or ended the page's process: a glTF
declaring accessors and buffers far past its bytes, a glTF and an OBJ naming thousands of side
files or a side file of megabytes, one OBJ face of 200,000 corners, a 3MF whose XML nests a
hundred thousand levels and a slicer project listing a million plates. Each is written by our
own generator (testkit/models/write-endless-loads.mjs) and second-launched into the
running window; each load ends with its message within its bound of time and memory, and the
window then opens the next file. The time and peak memory of each are printed."""

import json
import re
import shutil
import subprocess
import time

import harness
import process_tree
from model_files import binary_stl, box_triangles
from screen_reader import launch_again, shown, wait_screen

MB = 1024 ** 2
MEMORY_BOUND_MB = 1024  # above the memory at rest; the files themselves are at most 6 MB
TIME_BOUND = 120.0  # seconds; the refusals take a second or two, but the machine may be loaded


def rss_mb(root):
    return process_tree.memory_mb(process_tree.tree(root))[1]


def refused(text):
    return re.compile(re.escape(text) + "$")


MESSAGES = {  # file name: the status line it ends with
    "zero filled.glb": re.compile(
        r"The glTF file declares \d+\.\d GB of data that it does not hold, more than the 64\.0 MB "
        r"this viewer makes for a file of (\d+ bytes|\d\.\d KB), so it cannot be shown\.$"),
    "sparse.glb": refused("The glTF file declares a sparse accessor larger than the data it "
                          "holds, so it cannot be shown."),
    "overlong view.glb": refused("The glTF file declares a buffer larger than the data it "
                                 "holds, so it cannot be shown."),
    "many side files.gltf": refused("The model names 20,001 files beside itself, more than the "
                                    "1,000 this viewer reads, so it cannot be shown."),
    "long name.gltf": refused("The model names a file beside itself with a name of 4,000,004 "
                              "characters, more than the 4,096 a file name may have, so it "
                              "cannot be shown."),
    "many libraries.obj": refused("The model names 20,000 files beside itself, more than the "
                                  "1,000 this viewer reads, so it cannot be shown."),
    # The model shows; its library is noted as missing under a short form of its name.
    "long name.obj": re.compile(r"Ready · 1 material library missing \(n{79}…\)$"),
    "one huge face.obj": refused("The OBJ file has a face of 200,000 corners, more than the "
                                 "65,536 this viewer reads, so it cannot be shown."),
    "deeply nested.3mf": refused("The 3MF package nests its XML elements more than 256 levels "
                                 "deep, so it cannot be shown."),
    "many plates.3mf": refused("The slicer project lists 1,000,000 plates, more than the 1,000 "
                               "this viewer shows, so it cannot be shown."),
}

# The files among them that still show their model.
SHOWN = {"long name.obj"}


class EndlessLoads(harness.ViewerSuite):
    desktop_name = "endless"

    @classmethod
    def launch_arguments(cls):
        return [cls.desktop.file("box.stl", binary_stl(box_triangles(10, 20, 5)))]

    @classmethod
    def prepare(cls):
        wait_screen(cls.viewer, shown("box.stl"), "the launch model")
        cls.folder = cls.desktop.folder / "hostile"
        cls.folder.mkdir()
        writer = harness.source_dir() / "testkit/models/write-endless-loads.mjs"
        written = subprocess.run([shutil.which("node") or "node", str(writer), str(cls.folder)],
                                 check=True, capture_output=True, text=True, timeout=300)
        cls.names = json.loads(written.stdout)

    def test_each_file_ends_with_its_message_and_the_next_file_opens(self):
        self.assertEqual(sorted(self.names), sorted(MESSAGES))
        shown_before = "box.stl"
        for number, name in enumerate(self.names):
            with self.subTest(file=name):
                path = self.folder / name
                time.sleep(1)  # the page lets go of the previous load's garbage lazily
                before = rss_mb(self.viewer.process.pid)
                started = time.monotonic()
                with process_tree.PeakSampler(self.viewer.process.pid, rss_mb) as memory:
                    code, _ = launch_again(self.desktop, path)
                    # Only this file's load ends with its own status line.
                    state = wait_screen(
                        self.viewer,
                        lambda s, n=name: not s["spinning"] and MESSAGES[n].search(s["status"]),
                        f"{name} to end", TIME_BOUND)
                took = time.monotonic() - started
                print(f"{name}: {path.stat().st_size / 1024:.1f} KB file, ended after "
                      f"{took:.1f} s; resident memory {before:.0f} MB before, peak "
                      f"{memory.peak:.0f} MB (+{memory.peak - before:.0f} MB)", flush=True)
                self.assertEqual(code, 0)
                self.assertRegex(state["status"], MESSAGES[name])
                # A refused file leaves the model shown before, named as it was.
                self.assertEqual(state["subtitle"], name if name in SHOWN else shown_before)
                self.assertLess(memory.peak - before, MEMORY_BOUND_MB)
                self.assertIsNone(self.viewer.process.poll(), "the viewer ended")

                following = self.desktop.file(f"next {number}.stl",
                                              binary_stl(box_triangles(3, 4, 5)))
                launch_again(self.desktop, following)
                state = wait_screen(self.viewer, shown(following.name), following.name)
                shown_before = following.name
                self.assertEqual(state["stats"]["Bounding box"], "3.000 x 4.000 x 5.000")


if __name__ == "__main__":
    harness.main()
