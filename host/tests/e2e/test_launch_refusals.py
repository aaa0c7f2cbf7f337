"""Launches that name files of which none opens say why in the window's status line: a first
launch opens the empty window with the reason, a second launch puts the reason over the model
shown, which stays with its name and stats. The second launch's terminal still hears it too."""

import subprocess

import harness
from model_files import filled_box_stl
from screen_reader import expected_stats, launch_again, save_screenshot, shown, wait_screen

NOT_A_MODEL = " is not a 3D model file (STL, OBJ, 3MF, PLY, GLTF, GLB, AMF, OFF, 3DS, DAE, FBX, WRL, VRML, 3DM, STEP, STP, IGES, IGS or BREP)."


def refused(text):
    """A predicate: the status line shows `text` and nothing is loading."""
    return lambda s: s["status"] == text and not s["spinning"]


class FirstLaunch(harness.ViewerSuite):
    """Each case starts the program afresh with names of which none opens."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("first-launch-refused").__enter__()

    def test_the_empty_window_says_why(self):
        notes = self.desktop.file("notes.txt", "hello")
        gone = self.desktop.folder / "files" / "gone.stl"
        cases = [
            ("unsupported", [notes], f'Nothing was opened: "{notes}"{NOT_A_MODEL}'),
            ("missing", [gone], f'Nothing was opened: "{gone}" was not found.'),
        ]
        for what, args, text in cases:
            with self.subTest(what=what):
                viewer = harness.Viewer(self.desktop, args)
                try:
                    viewer.wait_loaded()
                    state = wait_screen(viewer, refused(text), f"the refusal of the {what} file")
                    save_screenshot(self.desktop, f"launch-refused-{what}")
                    self.assertEqual(state["subtitle"], "Drop a model or open a file")
                    self.assertIsNone(state["stats"])
                    self.assertTrue(state["emptyState"])
                    self.assertIsNone(viewer.process.poll())
                finally:
                    viewer.close()


class SecondLaunch(harness.ViewerSuite):
    desktop_name = "second-launch-refused"

    @classmethod
    def launch_arguments(cls):
        return [cls.desktop.file("cube.stl", filled_box_stl(10, 10, 10, faces=12))]

    def test_the_reason_shows_over_the_model_shown(self):
        wait_screen(self.viewer, shown("cube.stl"), "the cube")
        notes = self.desktop.file("notes.txt", "hello")
        gone = self.desktop.folder / "files" / "gone.stl"
        cases = [
            ("unsupported", notes, f'Nothing was opened: "{notes}"{NOT_A_MODEL}'),
            ("missing", gone, f'Nothing was opened: "{gone}" was not found.'),
        ]
        for what, path, text in cases:
            with self.subTest(what=what):
                result = subprocess.run([str(harness.viewer_path()), str(path)],
                                        env=self.desktop.env(), capture_output=True, text=True,
                                        timeout=120)
                self.assertEqual(result.returncode, 0)
                # The terminal hears the same, led by the program's name.
                self.assertIn(text.replace("Nothing was opened", "nothing was opened"),
                              result.stderr)
                state = wait_screen(self.viewer, refused(text), f"the refusal of the {what} file")
                save_screenshot(self.desktop, f"second-launch-refused-{what}")
                self.assertEqual(state["subtitle"], "cube.stl")
                self.assertEqual(state["stats"],
                                 expected_stats(self.viewer, 36, 12, "10.000 x 10.000 x 10.000"))

        # The next file that opens takes the refusal's place.
        other = self.desktop.file("other.stl", filled_box_stl(20, 4, 1, faces=12))
        self.assertEqual(launch_again(self.desktop, other)[0], 0)
        wait_screen(self.viewer, shown("other.stl"), "the other model")


if __name__ == "__main__":
    harness.main()
