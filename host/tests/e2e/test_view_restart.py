"""The page's web process killed under the running program, as the system's out-of-memory killer
or a crash in the graphics stack would end it: the window loads its page again, says in its
status line that the view had to restart (naming the file a load was reading, which it does not
open again by itself), and takes second launches as before."""

import os
import signal
import struct
import time

import harness
import process_tree
from model_files import binary_stl, box_triangles
from screen_reader import launch_again, read_screen, shown, wait_screen

WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of the name
RESTARTED = "The view stopped working and had to restart."


def web_processes(viewer):
    pids = process_tree.tree(viewer.process.pid)
    return [pid for pid, name in zip(pids, process_tree.names(pids)) if name == WEB_PROCESS]


def kill_web_process(viewer):
    """Kills the one web process of the viewer; returns its pid."""
    pids = web_processes(viewer)
    if len(pids) != 1:
        raise AssertionError(f"expected one web process, found {pids}")
    os.kill(pids[0], signal.SIGKILL)
    return pids[0]


def big_stl(triangles):
    """A binary STL of `triangles` copies of one triangle: long enough to load that a test can
    catch its load under way, made in a moment."""
    one = struct.pack("<12fH", 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0)
    return b"big".ljust(80, b" ") + struct.pack("<I", triangles) + one * triangles


class ViewRestart(harness.ViewerSuite):
    desktop_name = "restart"

    @classmethod
    def launch_arguments(cls):
        return [cls.desktop.file("box.stl", binary_stl(box_triangles(10, 20, 5)))]

    @classmethod
    def prepare(cls):
        wait_screen(cls.viewer, shown("box.stl"), "the launch model")

    def restarted_page(self, killed, status):
        """Waits for a new web process and a page that shows `status`; returns its screen."""
        harness.wait_for(lambda: web_processes(self.viewer) not in ([], [killed]), 60,
                         "a new web process")
        self.viewer.wait_loaded()
        return wait_screen(self.viewer, lambda s: s["status"] == status, "the restart message")

    def assert_next_file_opens(self, name):
        following = self.desktop.file(name, binary_stl(box_triangles(3, 4, 5)))
        code, _ = launch_again(self.desktop, following)
        self.assertEqual(code, 0)
        state = wait_screen(self.viewer, shown(name), name)
        self.assertEqual(state["stats"]["Bounding box"], "3.000 x 4.000 x 5.000")

    def test_a_page_killed_at_rest_restarts_and_takes_the_next_launch(self):
        killed = kill_web_process(self.viewer)
        state = self.restarted_page(killed, RESTARTED)
        self.assertIsNone(self.viewer.process.poll(), "the viewer ended")
        # The launch file is not opened again: the new page shows no model until told to.
        self.assertEqual(state["stats"], None)
        self.assertIn("the page's web process ended unexpectedly; loading the page again",
                      self.viewer.log())
        self.assert_next_file_opens("after rest.stl")

    def test_a_page_killed_during_a_load_names_its_file_and_does_not_open_it(self):
        name = "long load.stl"
        model = self.desktop.file(name, big_stl(1_500_000))
        launch_again(self.desktop, model)
        wait_screen(self.viewer, lambda s: s["subtitle"] == name and s["status"] == "Loading model",
                    "the long load to be under way", timeout=120)
        killed = kill_web_process(self.viewer)
        expected = f"{RESTARTED} It was loading {name}, which was not opened again."
        self.restarted_page(killed, expected)
        # Given time to, the new page still does not open the file.
        time.sleep(3)
        state = read_screen(self.viewer)
        self.assertEqual(state["status"], expected)
        self.assertNotEqual(state["subtitle"], name)
        self.assert_next_file_opens("after load.stl")


if __name__ == "__main__":
    harness.main()
