"""Second launches as the user sees them on screen: a relative file name typed in another folder
opens that folder's file, and files launched while the first window is still starting are not
lost: the newest of them is shown once the window is ready."""

import subprocess
import time
import unittest

import harness
from test_screen import expected_stats, filled_box_stl, launch_again, shown, wait_screen


class RelativeSecondLaunch(harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("relative-launch").__enter__()
        try:
            cls.own = cls.desktop.folder / "files" / "own"
            cls.other = cls.desktop.folder / "files" / "other"
            # The same name in both folders, with boxes of different sizes.
            cls.desktop.file("own/part.stl", filled_box_stl(10, 10, 10, faces=12))
            cls.desktop.file("other/part.stl", filled_box_stl(40, 8, 2, faces=24))
            cls.desktop.file("own/only-own.stl", filled_box_stl(1, 1, 1, faces=12))
            cls.viewer = harness.Viewer(cls.desktop, [], cwd=cls.own)
            cls.viewer.wait_loaded()
        except BaseException:
            cls.tearDownClass()
            raise

    def test_a_relative_name_opens_the_file_of_the_launch_folder(self):
        code, _ = launch_again(self.desktop, "part.stl", cwd=self.other)
        self.assertEqual(code, 0)
        state = wait_screen(self.viewer, shown("part.stl"), "the other folder's part.stl")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 72, 24, "40.000 x 8.000 x 2.000"))

        # A name found only in the running window's folder opens nothing from elsewhere.
        result = subprocess.run([str(harness.viewer_path()), "only-own.stl"], cwd=self.other,
                                env=self.desktop.env(), capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0)
        self.assertIn('"only-own.stl" was not found', result.stderr)
        # The window says so too, over the model it keeps showing.
        refusal = 'Nothing was opened: "only-own.stl" was not found.'
        state = wait_screen(self.viewer, lambda s: s["status"] == refusal, "the refusal")
        self.assertEqual(state["subtitle"], "part.stl")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 72, 24, "40.000 x 8.000 x 2.000"))


class EarlySecondLaunch(unittest.TestCase):
    """Each case starts the program afresh, so that the later launches meet it starting."""

    def start(self, name, launch_file):
        desktop = harness.Desktop(name).__enter__()
        self.addCleanup(desktop.close)
        files = {
            "launch": desktop.file("launch.stl", filled_box_stl(5, 5, 5, faces=12)),
            "early": desktop.file("early.stl", filled_box_stl(30, 6, 3, faces=12)),
            "newest": desktop.file("newest.stl", filled_box_stl(20, 4, 1, faces=12)),
        }
        viewer = harness.Viewer(desktop, [files["launch"]] if launch_file else [])
        self.addCleanup(viewer.close)
        return desktop, viewer, files

    def launch_soon(self, desktop, viewer, *paths):
        """One second after the first launch, each path in turn, while the page still starts."""
        time.sleep(max(0.0, viewer.started_at + 1.0 - time.monotonic()))
        for path in paths:
            code, seconds = launch_again(desktop, path)
            self.assertEqual(code, 0)
            print(f"{path.name} launched {time.monotonic() - viewer.started_at:.2f} s after the "
                  f"first launch")

    def test_a_file_launched_one_second_after_the_first_is_shown_once_ready(self):
        desktop, viewer, files = self.start("early-launch", launch_file=True)
        self.launch_soon(desktop, viewer, files["early"])
        viewer.wait_loaded()
        state = wait_screen(viewer, shown("early.stl"), "the early launch's file")
        self.assertEqual(state["stats"], expected_stats(viewer, 36, 12, "30.000 x 6.000 x 3.000"))
        # It stays: the launch file, handed over first, does not come back over it.
        time.sleep(2.0)
        self.assertTrue(shown("early.stl")(wait_screen(viewer, lambda s: True, "the screen")))

    def test_of_several_early_files_the_newest_is_shown(self):
        desktop, viewer, files = self.start("early-launches", launch_file=False)
        self.launch_soon(desktop, viewer, files["early"], files["newest"])
        viewer.wait_loaded()
        state = wait_screen(viewer, shown("newest.stl"), "the newest early file")
        self.assertEqual(state["stats"], expected_stats(viewer, 36, 12, "20.000 x 4.000 x 1.000"))


if __name__ == "__main__":
    harness.main()
