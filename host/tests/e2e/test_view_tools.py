"""The view tools against the real program: the strip and its key card, real key presses, the up
axis laying a flat Z-up STL plate on the floor (and a 3MF plate lying there without a switch),
and the display modes changing the picture. Screenshots go to test-artifacts/e2e/."""

import json
import re
import subprocess
import unittest

import harness
from model_files import binary_stl, box_triangles, three_mf
from screen_reader import (Pointer, crop, difference, launch_again, save_screenshot, shown,
                           wait_painted, wait_screen)

CAP_COLOUR = re.search(r"--view-section-cap: (#[0-9a-f]{6});",
                       (harness.source_dir() / "ui/palette.css").read_text()).group(1)

# The up axis button names the formats that fix no up axis, from the format table.
FORMATS = json.loads((harness.source_dir() / "formats.json").read_text())["formats"]
UP_AXIS_LABEL = "Up axis Y or Z ({})".format(", ".join(
    dict.fromkeys(entry["name"] for entry in FORMATS if not entry.get("upAxis"))))

STRIP = """
return {
  buttons: [...document.querySelectorAll(".tool-row button")].map((b) => b.getAttribute("aria-label")),
  upAxis: document.querySelector(".tool-row .badge")?.textContent.trim() ?? null,
  card: [...document.querySelectorAll(".key-card dl div")].map((row) =>
    row.textContent.replace(/\\s+/g, " ").trim()),
};
"""


def model_extent(path):
    """Width and height of the light model surface in a screenshot crop: the darkest channel of
    the surface stays light, unlike the background, the grid and the coloured axes."""
    result = subprocess.run(
        ["convert", str(path), "-separate", "-evaluate-sequence", "Min", "-threshold", "43%",
         "-trim", "-format", "%w %h", "info:"], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"convert failed: {result.stderr.strip()}")
    width, height = map(int, result.stdout.split())
    return width, height


class ViewTools(harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("view-tools").__enter__()
        try:
            cls.plate = cls.desktop.file("plate.stl", binary_stl(box_triangles(100, 60, 2)))
            cls.viewer = harness.Viewer(cls.desktop, [cls.plate])
            cls.viewer.wait_loaded()
            cls.window = cls.viewer.x_window()
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        self.assertIsNone(self.viewer.process.poll(), "the viewer ended")

    def press(self, *keys):
        self.desktop.xdotool("windowfocus", "--sync", self.window)
        for key in keys:
            self.desktop.xdotool("key", "--clearmodifiers", key)

    def strip(self):
        return self.viewer.eval(STRIP)

    def view_box(self):
        """The viewport below the strip, in screen pixels."""
        x, y, width, height = Pointer(self.viewer).rect(".viewport")
        return (x, y + 60, width, height - 60)

    def picture(self, name, box, before=None):
        shot = (wait_painted(self.desktop, name, box, before) if before
                else save_screenshot(self.desktop, name))
        return crop(shot, box, f"{name}-view")

    def test_1_the_strip_and_the_key_card(self):
        wait_screen(self.viewer, shown("plate.stl"), "the plate")
        state = self.strip()
        self.assertEqual(state["buttons"][:9], [
            "Reset to the framed view", "Standard views", "Orthographic view (off: perspective)",
            UP_AXIS_LABEL, "Display mode: shaded, edges, wireframe",
            "Section", "Measure", "Picture of the view", "Keyboard keys"])
        self.assertEqual(state["upAxis"], "Y")
        self.press("question")
        card = harness.wait_for(lambda: self.strip()["card"] or None, 30, "the key card")
        save_screenshot(self.desktop, "tools-key-card")
        for line in ("Home Reset to the framed view", "1 Front view", "7 Iso view",
                     f"U {UP_AXIS_LABEL}", "S Section", "M Measure",
                     "Escape Clear the measurement", "? Keyboard keys"):
            self.assertIn(line, card)
        self.press("Escape")
        harness.wait_for(lambda: not self.strip()["card"], 30, "the key card to close")

    def test_2_z_up_lays_the_stl_plate_on_the_floor(self):
        wait_screen(self.viewer, shown("plate.stl"), "the plate")
        box = self.view_box()
        standing = self.picture("tools-plate-y-up", box)
        width, height = model_extent(standing)
        self.assertLess(width / height, 1.5, "the Y-up plate stands")
        self.press("u")
        harness.wait_for(lambda: self.strip()["upAxis"] == "Z", 30, "the Z badge")
        lying = self.picture("tools-plate-z-up", box, before=standing)
        width, height = model_extent(lying)
        self.assertGreater(width / height, 2, "the Z-up plate lies on the floor")
        self.press("u")
        harness.wait_for(lambda: self.strip()["upAxis"] == "Y", 30, "the Y badge")

    def test_3_a_3mf_plate_lies_on_the_floor_without_a_switch(self):
        package = self.desktop.file("plate.3mf", three_mf([("Plate", [(100, 60, 2, (0, 0, 0))])]))
        code, _ = launch_again(self.desktop, package)
        self.assertEqual(code, 0)
        wait_screen(self.viewer, shown("plate.3mf"), "the 3MF plate")
        self.assertEqual(self.strip()["upAxis"], "Z")
        width, height = model_extent(self.picture("tools-3mf-plate", self.view_box()))
        self.assertGreater(width / height, 2, "the 3MF plate lies on the floor")

    def test_4_display_modes_change_the_picture(self):
        cube = self.desktop.file("cube.stl", binary_stl(box_triangles(1, 1, 1)))
        code, _ = launch_again(self.desktop, cube)
        self.assertEqual(code, 0)
        wait_screen(self.viewer, shown("cube.stl"), "the cube")
        box = self.view_box()
        shaded = self.picture("tools-mode-shaded", box)
        self.press("d")
        edges = self.picture("tools-mode-edges", box, before=shaded)
        self.press("d")
        wire = self.picture("tools-mode-wireframe", box, before=edges)
        self.assertGreater(difference(wire, shaded), 0.05)
        self.press("d")
        back = self.picture("tools-mode-shaded-again", box, before=wire)
        self.assertLess(difference(back, shaded), 0.01)

    def test_5_the_section_cuts_the_cube_and_fills_the_cut(self):
        cube = self.desktop.file("cut.stl", binary_stl(box_triangles(1, 1, 1)))
        code, _ = launch_again(self.desktop, cube)
        self.assertEqual(code, 0)
        wait_screen(self.viewer, shown("cut.stl"), "the cube")
        box = self.view_box()
        whole = self.picture("tools-section-off", box)
        self.assertEqual(cap_pixels(whole), 0, "no cut colour before the section")
        self.press("s")
        cut = self.picture("tools-section-on", box, before=whole)
        self.assertGreater(cap_pixels(cut), 500, "the cut face is filled with the cap colour")
        self.press("s")
        again = self.picture("tools-section-off-again", box, before=cut)
        self.assertEqual(cap_pixels(again), 0)
        self.assertLess(difference(again, whole), 0.01, "turning the section off restores the view")

    def test_6_measuring_two_opposite_corners_of_the_cube_reads_1_732(self):
        cube = self.desktop.file("measured.stl", binary_stl(box_triangles(1, 1, 1)))
        code, _ = launch_again(self.desktop, cube)
        self.assertEqual(code, 0)
        wait_screen(self.viewer, shown("measured.stl"), "the cube")
        box = self.view_box()
        shot = self.picture("tools-measure-before", box)
        # From any view above the floor, the top-left-most and the bottom-right-most corners of
        # the cube's outline are the ends of a body diagonal.
        self.press("m")
        for x, y in outline_ends(shot):
            self.desktop.xdotool("mousemove", box[0] + x, box[1] + y, "sleep", 0.3, "click", 1)
        reading = harness.wait_for(lambda: self.viewer.eval(
            "return document.querySelector('.measure-readout output')?.textContent.trim() || null"),
            30, "the measured distance")
        save_screenshot(self.desktop, "tools-measure")
        self.assertEqual(reading, "1.732")
        self.press("Escape", "m")


def outline_ends(path):
    """The model's top-left-most and bottom-right-most pixels in a screenshot crop (the least and
    the greatest x + y), each moved three pixels towards the other so that they land on the
    model, near its corners."""
    size = subprocess.run(["identify", "-format", "%w %h", str(path)],
                          capture_output=True, text=True, timeout=60, check=True).stdout
    width, height = map(int, size.split())
    mask = subprocess.run(
        ["convert", str(path), "-separate", "-evaluate-sequence", "Min", "-threshold", "43%",
         "-depth", "8", "gray:-"], capture_output=True, timeout=60, check=True).stdout
    lit = [(x, y) for y in range(height) for x in range(width) if mask[y * width + x]]
    (x1, y1) = min(lit, key=sum)
    (x2, y2) = max(lit, key=sum)
    length = ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5
    step = (3 * (x2 - x1) / length, 3 * (y2 - y1) / length)
    return ((round(x1 + step[0]), round(y1 + step[1])),
            (round(x2 - step[0]), round(y2 - step[1])))


def cap_pixels(path):
    """How many pixels of a screenshot crop show the section's cap colour, lit or in shade."""
    result = subprocess.run(
        ["convert", str(path), "-fuzz", "12%", "-fill", "black", "+opaque", CAP_COLOUR,
         "-fill", "white", "-opaque", CAP_COLOUR, "-format", "%[fx:round(mean*w*h)]", "info:"],
        capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"convert failed: {result.stderr.strip()}")
    return int(result.stdout)


if __name__ == "__main__":
    unittest.main()
