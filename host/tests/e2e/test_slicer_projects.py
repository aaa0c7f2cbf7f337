"""Slicer projects in the real program: a painted 3MF of each slicer family, sent by a second
launch, shows both its paint colours on screen, and a two-plate project lists its plates, each
showing its objects together when chosen."""

import harness
from screen_reader import (Pointer, crop, expected_stats, hue_counts, hue_of, launch_again, pixels,
                           shown, wait_picture, wait_screen)

# The fixtures' filament colours (slicer-projects.js).
COLOURS = {"blue": "#1E50FF", "red": "#FF2A1E", "green": "#1EC83C", "yellow": "#FFD21E"}


HUES = {name: hue_of(bytes.fromhex(colour[1:])) for name, colour in COLOURS.items()}


class SlicerProjects(harness.ViewerSuite):
    desktop_name = "slicer-projects"
    working_folder = "files"

    @classmethod
    def launch_arguments(cls):
        harness.run_node("testkit/models/write-slicer-projects.mjs", cls.files)
        return []

    def test_a_painted_project_shows_both_paint_colours(self):
        cases = [("painted-bambu.3mf", {"blue", "red"}), ("painted-prusa.3mf", {"green", "yellow"})]
        for name, colours in cases:
            with self.subTest(file=name):
                code, _ = launch_again(self.desktop, self.files / name)
                self.assertEqual(code, 0)
                state = wait_screen(self.viewer, shown(name), f"the painted {name}")
                # Counted as the file's 12 triangles, although drawn as their painted halves.
                self.assertEqual(state["stats"],
                                 expected_stats(self.viewer, 8, 12, "10.000 x 10.000 x 10.000 mm"))
                canvas = Pointer(self.viewer).rect(".viewport")
                counts = wait_picture(
                    self.desktop, f"slicer-{name}",
                    lambda shot, name=name, canvas=canvas: hue_counts(
                        pixels(crop(shot, canvas, f"slicer-{name}-canvas")), HUES),
                    lambda found, colours=colours: all(
                        count > 1000 if colour in colours else count < 100
                        for colour, count in found.items()))
                for colour, count in counts.items():
                    if colour in colours:
                        self.assertGreater(count, 1000, f"{colour} in {counts}")
                    else:
                        self.assertLess(count, 100, f"{colour} in {counts}")

    def test_a_two_plate_project_lists_its_plates(self):
        code, _ = launch_again(self.desktop, self.files / "two-plates.3mf")
        self.assertEqual(code, 0)
        state = wait_screen(self.viewer, shown("two-plates.3mf", "Ready · 3 models"),
                            "the two-plate project")
        self.assertEqual([(m["name"], m["verts"], m["active"]) for m in state["models"]], [
            ("Left plate", "1 object", True),
            ("Cube", "8", False),
            ("Plate 2", "2 objects", False),
            ("Slab", "8", False),
            ("Post", "8", False),
        ])
        self.assertEqual(state["count"], "3")
        Pointer(self.viewer).click(".model-list li button", 2)
        state = wait_screen(self.viewer, lambda s: s["models"] and s["models"][2]["active"],
                            "the second plate chosen")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 16, 24, "44.000 x 10.000 x 30.000 mm"))


if __name__ == "__main__":
    harness.main()
