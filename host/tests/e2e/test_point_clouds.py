"""Point clouds in the real program: a scan's PLY of 200,000 coloured points and a GLB of points
alone, each sent by a second launch, show their points in their own colours, and the stats count
points instead of faces."""

import harness
from screen_reader import (Pointer, crop, hue_counts, hue_of, launch_again, page_count, pixels,
                           shown, wait_picture, wait_screen)

# Each file: its grid of points (columns x rows, the generator's gridCloud), and the colours of its
# left and right halves.
CLOUDS = {
    "scan.ply": ((500, 400), {"red": (255, 0, 0), "blue": (0, 0, 255)}),
    "points.glb": ((100, 60), {"green": (0, 255, 0), "yellow": (255, 255, 0)}),
}

WRITER = """
import { writeFileSync } from "node:fs";
import { binaryPly, gridCloud, pointsGlb } from "./testkit/models/models.js";
const [folder] = process.argv.slice(1);
const scan = gridCloud(500, 400, { left: [255, 0, 0], right: [0, 0, 255] });
writeFileSync(`${folder}/scan.ply`, binaryPly(scan.vertices, null, { vertexColors: scan.colors }));
const points = gridCloud(100, 60, { left: [0, 255, 0], right: [255, 255, 0] });
writeFileSync(`${folder}/points.glb`, pointsGlb(points.vertices, { colors: points.colors }));
"""


class PointClouds(harness.ViewerSuite):
    desktop_name = "point-clouds"
    working_folder = "files"

    @classmethod
    def launch_arguments(cls):
        harness.run_node("--input-type=module", "-e", WRITER, cls.files)
        return []

    def test_each_cloud_shows_its_points_in_their_colours(self):
        for name, ((columns, rows), colours) in CLOUDS.items():
            with self.subTest(file=name):
                code, _ = launch_again(self.desktop, self.files / name)
                self.assertEqual(code, 0)
                state = wait_screen(self.viewer, shown(name), f"the cloud {name}")
                count = page_count(self.viewer, columns * rows)
                self.assertEqual(state["stats"]["Vertices"], count)
                self.assertEqual(state["stats"]["Points"], count)
                self.assertNotIn("Faces", state["stats"])
                canvas = Pointer(self.viewer).rect(".viewport")
                # Both halves show, each a good share of the view.
                counts = wait_picture(
                    self.desktop, f"cloud-{name}",
                    lambda shot, name=name, canvas=canvas, colours=colours: hue_counts(
                        pixels(crop(shot, canvas, f"cloud-{name}-canvas")),
                        {colour: hue_of(rgb) for colour, rgb in colours.items()}, within=15),
                    lambda found: all(count > 1000 for count in found.values()))
                for colour, found in counts.items():
                    self.assertGreater(found, 1000, f"{colour} in {counts}")


if __name__ == "__main__":
    harness.main()
