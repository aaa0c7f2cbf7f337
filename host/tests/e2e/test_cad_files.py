"""CAD files in the real program, read by OpenCASCADE from beside the program: a two-part STEP
assembly shows its named parts in their colours, together as the whole assembly, and an IGES box
and a BREP box sent by second launches show with their counts and sizes."""

import harness
from screen_reader import (Pointer, crop, expected_stats, hue_counts, launch_again, pixels, shown,
                           wait_picture, wait_screen)

# The assembly's colours (testkit/models/cad.js): its red block and its blue block.
HUES = {"red": 0, "blue": 240}


class CadFiles(harness.ViewerSuite):
    desktop_name = "cad-files"
    working_folder = "files"

    @classmethod
    def launch_arguments(cls):
        harness.run_node("testkit/models/write-cad.mjs", cls.files)
        return [cls.files / "blocks.step"]

    def see_colours(self, name, accept):
        canvas = Pointer(self.viewer).rect(".viewport")
        return wait_picture(
            self.desktop, f"cad-{name}",
            lambda shot: hue_counts(pixels(crop(shot, canvas, f"cad-{name}-canvas")), HUES),
            accept)

    def test_files_of_each_cad_format_show(self):
        state = wait_screen(self.viewer, shown("blocks.step", "Ready · 2 models"),
                            "the STEP assembly")
        self.assertEqual([(m["name"], m["active"]) for m in state["models"]],
                         [("All parts", True), ("Red block", False), ("Blue block", False)])
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 48, 24, "50.000 x 20.000 x 40.000 mm"))
        counts = self.see_colours("assembly", lambda found: min(found.values()) > 500)
        self.assertGreater(counts["red"], 500, counts)
        self.assertGreater(counts["blue"], 500, counts)

        Pointer(self.viewer).click(".model-list li button", 2)
        wait_screen(self.viewer, lambda s: s["models"] and s["models"][2]["active"],
                    "the blue block chosen")
        counts = self.see_colours("blue-block",
                                  lambda found: found["blue"] > 500 and found["red"] < 50)
        self.assertGreater(counts["blue"], 500, counts)
        self.assertLess(counts["red"], 50, counts)

        # A BREP file holds bare numbers, without a unit.
        for name, box in [("box.igs", "10.000 x 20.000 x 30.000 mm"),
                          ("box.brep", "30.000 x 20.000 x 10.000")]:
            with self.subTest(file=name):
                code, _ = launch_again(self.desktop, self.files / name)
                self.assertEqual(code, 0)
                # One part: the six faces of the IGES box are siblings of one name.
                state = wait_screen(self.viewer, shown(name), f"the {name}")
                self.assertEqual(state["stats"], expected_stats(self.viewer, 24, 12, box))


if __name__ == "__main__":
    harness.main()
