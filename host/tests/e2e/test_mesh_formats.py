"""The mesh formats read by three.js's loaders and our OFF reader, in the real program: a coloured
box of each format, sent in turn by a second launch, is drawn in its colour with its stats under
the program's own content policy, a Rhino 3DM file shows its two named blocks in their colours
(rhino3dm's worker runs under that policy too), and a damaged file of each is refused with its
message while the box shown before stays."""

import json

import harness
from screen_reader import (Pointer, crop, expected_stats, hue_counts, hue_of, launch_again, pixels,
                           read_screen, shown, wait_picture, wait_screen)


class MeshFormats(harness.ViewerSuite):
    desktop_name = "mesh-formats"
    working_folder = "files"

    @classmethod
    def launch_arguments(cls):
        harness.run_node("testkit/models/write-mesh-formats.mjs", cls.files)
        cls.listing = json.loads((cls.files / "boxes.json").read_text())
        return []

    def show(self, name):
        code, _ = launch_again(self.desktop, self.files / name)
        self.assertEqual(code, 0)
        return wait_screen(self.viewer, shown(name), f"the box {name}")

    def test_each_format_shows_its_box_in_its_colour(self):
        boxes = self.listing["boxes"]
        self.assertEqual(sorted(box["file"].rsplit(".", 1)[1] for box in boxes),
                         ["3ds", "amf", "dae", "fbx", "off", "wrl"])
        for box in boxes:
            name = box["file"]
            with self.subTest(file=name):
                state = self.show(name)
                # Collada's loader stands the Z-up document up.
                size = "2.000 x 4.000 x 3.000" if name.endswith(".dae") else "2.000 x 3.000 x 4.000"
                self.assertEqual(state["stats"],
                                 expected_stats(self.viewer, box["vertices"], box["faces"], size))
                canvas = Pointer(self.viewer).rect(".viewport")
                hue = hue_of(box["colour"])
                count = wait_picture(
                    self.desktop, f"mesh-{name}",
                    lambda shot, name=name, canvas=canvas, hue=hue: hue_counts(
                        pixels(crop(shot, canvas, f"mesh-{name}-canvas")), {"box": hue},
                        within=18)["box"],
                    lambda found: found > 2000)
                self.assertGreater(count, 2000, f"pixels of the colour of {name}")

    def test_a_rhino_file_shows_its_named_blocks_in_their_colours(self):
        rhino = self.listing["rhino"]
        code, _ = launch_again(self.desktop, self.files / rhino["file"])
        self.assertEqual(code, 0)
        state = wait_screen(self.viewer, shown(rhino["file"], "Ready · 2 models"),
                            "the 3DM file's blocks")
        self.assertEqual([(m["name"], m["active"]) for m in state["models"]],
                         [("All parts", True), ("Red block", False), ("Blue block", False)])
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 16, 24, "50.000 x 20.000 x 40.000"))
        canvas = Pointer(self.viewer).rect(".viewport")
        hues = {block["name"]: hue_of(block["colour"]) for block in rhino["blocks"]}
        counts = wait_picture(
            self.desktop, "mesh-blocks-3dm",
            lambda shot: hue_counts(pixels(crop(shot, canvas, "mesh-blocks-3dm-canvas")), hues,
                                    within=18),
            lambda found: min(found.values()) > 1000)
        for name, count in counts.items():
            self.assertGreater(count, 1000, f"pixels of the colour of {name}")

    def test_a_damaged_file_of_each_format_says_so_and_the_box_stays(self):
        before = self.show("box.off")
        for damaged in self.listing["damaged"]:
            name = damaged["file"]
            with self.subTest(file=name):
                code, _ = launch_again(self.desktop, self.files / name)
                self.assertEqual(code, 0)
                state = wait_screen(
                    self.viewer,
                    lambda s, says=damaged["says"]: (s["status"] or "").startswith(says)
                    and not s["spinning"],
                    f"the message of {name}")
                self.assertRegex(state["status"], r"^The \w+ file is damaged \(.+\), so it "
                                 r"cannot be shown\.$")
                self.assertEqual(state["stats"], before["stats"])
        self.assertEqual(read_screen(self.viewer)["stats"], before["stats"])


if __name__ == "__main__":
    harness.main()
