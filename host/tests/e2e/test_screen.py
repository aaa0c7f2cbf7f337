"""The whole screen against the real program: a model given at start, a model forwarded by a
second launch, a multi-model 3MF and its list, and broken files that leave the model shown before
on the canvas. What the page shows is read through the probe; screenshots go to
test-artifacts/e2e/."""

import unittest

import harness
from model_files import filled_box_stl, three_mf
from screen_reader import (Pointer, crop, difference, expected_stats, launch_again,
                           save_screenshot, shown, wait_screen)

TITLE = "VORN 3D Viewer"


# --- the tests -----------------------------------------------------------------------------------


class Screen(harness.ViewerSuite):
    """One running program, fed in turn by its launch argument and by second launches."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("screen").__enter__()
        try:
            # 400 faces so that the counts need a grouping separator in an English locale.
            cls.launch_model = cls.desktop.file(
                "launch box.stl", filled_box_stl(10, 20, 5, faces=400, origin=(-3, 1, 2)))
            # An English locale, so that counts are grouped (the C locale groups nothing).
            cls.viewer = harness.Viewer(cls.desktop, [cls.launch_model],
                                        env={"LANG": "en_US.UTF-8", "LC_ALL": None})
            cls.viewer.wait_loaded()
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        self.assertIsNone(self.viewer.process.poll(), "the viewer ended")

    def show_by_second_launch(self, path):
        code, seconds = launch_again(self.desktop, path)
        print(f"second launch with {path.name}: exit {code} after {seconds:.2f} s")
        self.assertEqual(code, 0)
        return seconds

    def test_1_launch_model_is_shown_with_its_stats(self):
        state = wait_screen(self.viewer, shown("launch box.stl"), "the launch model")
        save_screenshot(self.desktop, "screen-1-launch-model")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 1200, 400, "10.000 x 20.000 x 5.000"))
        self.assertEqual(state["stats"]["Vertices"], "1,200")
        self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))
        self.assertEqual(state["models"], [])  # one model: no list
        self.assertIsNone(state["count"])
        self.assertFalse(state["emptyState"])
        self.assertIsNone(state["recovery"])

    def test_2_second_launch_shows_its_model_in_the_same_window(self):
        wait_screen(self.viewer, shown("launch box.stl"), "the launch model")
        other = self.desktop.file("Other Part.STL", filled_box_stl(30, 5, 7.5, faces=12))
        self.show_by_second_launch(other)
        state = wait_screen(self.viewer, shown("Other Part.STL"), "the forwarded model")
        save_screenshot(self.desktop, "screen-2-second-launch")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 36, 12, "30.000 x 5.000 x 7.500"))
        self.assertEqual(len(self.desktop.find_windows(TITLE)), 1)

    def test_3_several_models_are_listed_and_picked(self):
        package = self.desktop.file("three parts.3mf", three_mf([
            ("Wide", [(40, 10, 10, (0, 0, 0))]),
            ("Tall", [(5, 6, 30, (2, 2, 2))]),
            ("  Pair  ", [(1, 2, 3, (0, 0, 0)), (1, 2, 3, (9, 0, 0))]),
        ]))
        self.show_by_second_launch(package)
        state = wait_screen(self.viewer, shown("three parts.3mf", "Ready · 3 models"),
                            "the three models")
        save_screenshot(self.desktop, "screen-3-three-models")
        self.assertEqual(state["count"], "3")
        # The whole build comes first and is shown on open: the three parts together, where the
        # build puts them, with their counts summed.
        self.assertEqual(state["models"], [
            {"name": "All parts", "verts": "32", "active": True},
            {"name": "Wide", "verts": "8", "active": False},
            {"name": "Tall", "verts": "8", "active": False},
            {"name": "Pair", "verts": "16", "active": False},
        ])
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 32, 48, "40.000 x 10.000 x 32.000 mm"))

        pointer = Pointer(self.viewer)
        cases = [  # entry clicked, stats then shown
            (3, expected_stats(self.viewer, 16, 24, "10.000 x 2.000 x 3.000 mm")),
            (2, expected_stats(self.viewer, 8, 12, "5.000 x 6.000 x 30.000 mm")),
            (2, expected_stats(self.viewer, 8, 12, "5.000 x 6.000 x 30.000 mm")),  # already active
            (1, expected_stats(self.viewer, 8, 12, "40.000 x 10.000 x 10.000 mm")),
            (0, expected_stats(self.viewer, 32, 48, "40.000 x 10.000 x 32.000 mm")),
        ]
        for index, stats in cases:
            with self.subTest(click=index):
                pointer.click(".model-list li button", index)
                state = wait_screen(
                    self.viewer,
                    lambda s: [m["active"] for m in s["models"]] == [i == index for i in range(4)]
                    and s["stats"] == stats, f"entry {index} to be shown")
                self.assertEqual(state["status"], "Ready · 3 models")
                self.assertEqual(state["subtitle"], "three parts.3mf")
                save_screenshot(self.desktop, f"screen-3-picked-{index}")

    def painted(self, name, boxes):
        """Crops of `boxes` (name -> screen box) from a screenshot taken once the screen rests."""
        shot = save_screenshot(self.desktop, name)
        return {part: crop(shot, box, f"{name}-{part}") for part, box in boxes.items()}

    def assert_kept(self, before, after, what):
        """The screen has painted the failure (its status line changed) and the canvas still
        draws the model shown before."""
        status_change = difference(before["status"], after["status"])
        canvas_change = difference(before["canvas"], after["canvas"])
        print(f"after {what}: status line difference {status_change:.5f}, "
              f"canvas difference {canvas_change:.5f}")
        self.assertGreater(status_change, 0.01, "the failure never reached the screen")
        self.assertLess(canvas_change, 0.002, "the canvas no longer shows the model")

    def test_4_broken_files_keep_the_model_shown_before(self):
        reference_model = self.desktop.file("kept.stl", filled_box_stl(10, 20, 5, faces=12))
        self.show_by_second_launch(reference_model)
        kept = wait_screen(self.viewer, shown("kept.stl"), "the model to keep")
        pointer = Pointer(self.viewer)
        # The view below the tool strip: the strip's text is drawn over the canvas and its
        # smoothing may differ from one picture to the next.
        x, y, width, height = pointer.rect(".viewport")
        strip_bottom = sum(pointer.rect('[role="toolbar"]')[1::2])
        canvas = (x, strip_bottom, width, y + height - strip_bottom)
        boxes = {"canvas": canvas, "status": pointer.rect(".status-line")}
        before = self.painted("screen-4-before", boxes)

        cases = [  # file name, bytes, a piece of the expected status line
            ("broken.stl", bytes(range(7, 17)), None),
            ("garbage.glb", b"\x00\x13not a binary glTF at all" * 8, "JSON"),
        ]
        for name, content, message_part in cases:
            with self.subTest(file=name):
                broken = self.desktop.file(name, content)
                self.show_by_second_launch(broken)
                state = wait_screen(
                    self.viewer, lambda s: not s["spinning"]
                    and s["status"] not in ("Loading model", "Ready", kept["status"])
                    and (message_part is None or message_part in s["status"]), f"{name} to fail")
                print(f"{name}: {state['status']}")
                # The message replaces the status; the window still names the model it shows,
                # with its stats, as before the failed load.
                self.assertTrue(state["status"])
                self.assertEqual(state["subtitle"], "kept.stl")
                self.assertEqual(state["stats"], kept["stats"])
                self.assertEqual(state["models"], [])
                self.assertIsNone(state["recovery"])  # no 3MF advice for these
                self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))
                self.assert_kept(before, self.painted(f"screen-4-failed-{name}", boxes), name)

        # A broken 3MF gets the advice and, as its path is known, the button to open it elsewhere.
        broken = self.desktop.file("broken.3mf", b"PK\x03\x04 this is no zip")
        self.show_by_second_launch(broken)
        state = wait_screen(self.viewer, lambda s: s["recovery"] is not None, "the 3MF advice")
        self.assertEqual(state["status"], "This 3MF uses a multi-part/project structure that "
                         "this lightweight viewer cannot fully read yet.")
        self.assertEqual(state["recovery"], "Open it in a slicer such as Bambu Studio, "
                         "OrcaSlicer, PrusaSlicer, Cura, or Windows 3D Builder.")
        self.assertEqual(state["recoveryButton"], "Open in default app")
        self.assertEqual(state["subtitle"], "kept.stl")
        self.assertEqual(state["stats"], kept["stats"])
        self.assert_kept(before, self.painted("screen-4-failed-3mf", boxes), "broken.3mf")

        # The comparison does tell models apart: another model changes the canvas.
        other = self.desktop.file("slab.stl", filled_box_stl(40, 4, 1, faces=12))
        self.show_by_second_launch(other)
        state = wait_screen(self.viewer, shown("slab.stl"), "the next model")
        self.assertIsNone(state["recovery"])
        changed = harness.wait_for(
            lambda: (lambda c: c if difference(before["canvas"], c["canvas"]) > 0.01 else None)(
                self.painted("screen-4-next-model", boxes)), 90, "the next model on the canvas")
        change = difference(before["canvas"], changed["canvas"])
        print(f"after another model: canvas difference {change:.5f}")

if __name__ == "__main__":
    harness.main()
