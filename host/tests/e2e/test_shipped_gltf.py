"""glTF files as they ship, in the real program: a Draco GLB, a meshopt GLB, GLBs with KTX2
textures (plain, and Basis Universal ETC1S, UASTC and UASTC with Zstandard) and a glTF with a WebP
texture show their colours, a metallic sphere shows the generated room's highlights instead of
black, and an animated GLB moves while it plays and rests when its control pauses it."""

import time

import harness
from screen_reader import (Pointer, crop, difference, hue_counts, launch_again, page_count, pixels,
                           save_screenshot, shown, wait_picture, wait_screen)

# The fixtures' colours (shipped-gltf.js) as hues in degrees.
HUES = {"draco.glb": 128, "meshopt.glb": 36, "ktx2.glb": 0, "basis-etc1s.glb": 0,
        "basis-uastc.glb": 0, "basis-uastc-zstd.glb": 0, "webp.gltf": 276, "metal-sphere.glb": 40}
# Textured boxes: 24 vertices (four a face, for the texture coordinates) and 12 faces.
BOXES = ("meshopt.glb", "ktx2.glb", "basis-etc1s.glb", "basis-uastc.glb", "basis-uastc-zstd.glb",
         "webp.gltf")


def reading(path, hue):
    """Pixels of the colour of `hue` and near-white highlights."""
    shown_pixels = pixels(path)
    return {"colour": hue_counts(shown_pixels, {"colour": hue})["colour"],
            "highlights": sum(1 for pixel in shown_pixels if min(pixel) > 225)}


class ShippedGltf(harness.ViewerSuite):
    desktop_name = "shipped-gltf"
    working_folder = "files"

    @classmethod
    def launch_arguments(cls):
        harness.run_node("testkit/models/write-shipped-gltf.mjs", cls.files)
        return []

    def open(self, name):
        code, _ = launch_again(self.desktop, self.files / name)
        self.assertEqual(code, 0)
        return wait_screen(self.viewer, shown(name), f"{name} shown")

    def canvas_reading(self, name, accept):
        canvas = Pointer(self.viewer).rect(".viewport")
        return wait_picture(
            self.desktop, f"shipped-{name}",
            lambda shot: reading(crop(shot, canvas, f"shipped-{name}-canvas"), HUES[name]),
            accept)

    def test_compressed_and_textured_files_show_their_colours(self):
        for name in ("draco.glb", *BOXES):
            with self.subTest(file=name):
                state = self.open(name)
                self.assertNotIn("Animations", state["stats"])
                if name in BOXES:
                    self.assertEqual(state["stats"]["Vertices"], page_count(self.viewer, 24))
                    self.assertEqual(state["stats"]["Faces"], page_count(self.viewer, 12))
                found = self.canvas_reading(name, lambda r: r["colour"] > 5000)
                self.assertGreater(found["colour"], 5000, found)

    def test_a_metallic_sphere_shows_the_room_in_gold(self):
        self.open("metal-sphere.glb")
        found = self.canvas_reading("metal-sphere.glb",
                                    lambda r: r["colour"] > 5000 and r["highlights"] > 50)
        self.assertGreater(found["colour"], 5000, found)
        self.assertGreater(found["highlights"], 50, found)

    def test_an_animation_moves_while_playing_and_rests_when_paused(self):
        state = self.open("animated.glb")
        self.assertEqual(state["stats"]["Animations"], page_count(self.viewer, 2))
        pointer = Pointer(self.viewer)
        canvas = pointer.rect(".viewport")
        shots = []
        for moment in ("first", "second"):
            shots.append(crop(self.desktop.screenshot(f"e2e/animated-{moment}"), canvas,
                              f"animated-{moment}-canvas"))
            time.sleep(1.0)
        self.assertGreater(difference(*shots), 0.01, "the picture did not change while playing")

        pointer.click('button[aria-label="Pause animation"]')
        harness.wait_for(
            lambda: self.viewer.eval(
                'return document.querySelector(\'button[aria-label="Play animation"]\') !== null'),
            30, "the control to show the play button")
        paused = crop(save_screenshot(self.desktop, "animated-paused"), canvas,
                      "animated-paused-canvas")
        time.sleep(1.5)
        later = crop(save_screenshot(self.desktop, "animated-later"), canvas,
                     "animated-later-canvas")
        self.assertLess(difference(paused, later), 0.002, "the picture moved while paused")


if __name__ == "__main__":
    harness.main()
