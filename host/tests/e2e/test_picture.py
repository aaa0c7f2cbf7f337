"""Saving a picture of the view in the real program: F12 or the picture button draws the view,
the real save dialog (which belongs to the main window) asks where it goes, and the file written
is a PNG of the view's size (or twice it), with or without its background. Cancel leaves the
screen as it was; a folder that may not be written shows the system's message."""

import json
import subprocess
from pathlib import Path

import harness
from model_files import binary_stl, box_triangles
from screen_reader import read_screen, shown, wait_screen

SCALE_LABELS = {1: "Picture at the view's size", 2: "Picture at twice the view's size"}

# The view's size in device pixels, as the page draws it and as the window shows it.
VIEW_SIZE = """
const view = document.querySelector(".viewport");
const canvas = view.querySelector("canvas");
return { css: [view.clientWidth, view.clientHeight], ratio: window.devicePixelRatio,
         canvas: [canvas.width, canvas.height] };"""


def identify(path, fmt):
    result = subprocess.run(["identify", "-format", fmt, str(path)], capture_output=True,
                            text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"identify could not read {path}: {result.stderr.strip()}")
    return result.stdout


def pixel(path, x, y):
    """(r, g, b, a) of one pixel, 0-255, as ImageMagick reads the file."""
    text = subprocess.run(["convert", str(path), "-alpha", "on", "-format",
                           f"%[fx:int(255*p{{{x},{y}}}.r)] %[fx:int(255*p{{{x},{y}}}.g)] "
                           f"%[fx:int(255*p{{{x},{y}}}.b)] %[fx:int(255*p{{{x},{y}}}.a)]",
                           "info:"], capture_output=True, text=True, timeout=60)
    return tuple(int(value) for value in text.stdout.split())


class Picture(harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("picture").__enter__()
        try:
            cube = cls.desktop.file("cube.stl", binary_stl(box_triangles(1, 1, 1)))
            cls.viewer = harness.Viewer(cls.desktop, [cube])
            cls.viewer.wait_loaded()
            wait_screen(cls.viewer, shown("cube.stl"), "the cube")
            cls.main_window = cls.viewer.x_window()
            cls.out = cls.desktop.folder / "pictures"
            cls.out.mkdir()
        except BaseException:
            cls.tearDownClass()
            raise

    def press_in_page(self, key):
        self.desktop.xdotool("windowfocus", "--sync", self.main_window)
        self.desktop.xdotool("key", "--clearmodifiers", key)

    def wait_dialog(self):
        def dialog_window():
            windows = self.desktop.toplevel_windows()
            others = [w for w, (width, height) in windows.items()
                      if w != self.main_window and width > 100 and height > 100]
            return others[0] if others else None

        return harness.wait_for(dialog_window, 60, "the save dialog")

    def wait_dialog_closed(self, window):
        harness.wait_for(lambda: window not in self.desktop.toplevel_windows(), 30,
                         "the dialog to close")

    def choose(self, window, path):
        """Types `path` over the suggested name and accepts."""
        self.desktop.xdotool("windowfocus", "--sync", window)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", str(path))
        self.desktop.xdotool("key", "Return")
        self.wait_dialog_closed(window)

    def save_with_key(self, path):
        self.press_in_page("F12")
        window = self.wait_dialog()
        self.choose(window, path)
        state = wait_screen(self.viewer, lambda s: s["status"] == f"Picture saved: {path}",
                            "the saved picture's path in the status line")
        self.desktop.screenshot(f"e2e/picture-saved-{path.stem}")
        return state

    def click(self, selector, index=0):
        """Clicks an element of the page through the DOM, where it is, not at a screen position
        that depends on where the X server's unmanaged window sits."""
        found = self.viewer.eval(f"""
            const node = document.querySelectorAll({json.dumps(selector)})[{index}];
            if (!node) return false;
            node.click();
            return true;""")
        self.assertTrue(found, f"no element {selector} [{index}] on the page")

    def choose_in_menu(self, label):
        """Opens the strip's picture menu and presses the item `label`, which closes it; returns
        whether the item showed as pressed before."""
        self.click('.tool-strip button[aria-label="Picture of the view"]')
        harness.wait_for(lambda: self.viewer.eval(
            "return document.querySelector('.tool-menu') !== null;"), 10, "the picture menu")
        item = f".tool-menu button[aria-label={json.dumps(label)}]"
        pressed = self.viewer.eval(f"""
            return document.querySelector({json.dumps(item)})
              ?.getAttribute('aria-pressed') === 'true';""")
        self.click(item)
        harness.wait_for(lambda: self.viewer.eval(
            "return document.querySelector('.tool-menu') === null;"), 10,
            "the picture menu to close")
        return pressed

    def set_options(self, scale, background):
        self.choose_in_menu(SCALE_LABELS[scale])
        # The background item switches: pressed before means off now.
        if self.choose_in_menu("With background") == background:
            self.choose_in_menu("With background")

    def test_saved_pictures_have_the_views_size(self):
        size = self.viewer.eval(VIEW_SIZE)
        width, height = size["canvas"]
        self.assertEqual([width, height], [round(c * size["ratio"]) for c in size["css"]])
        cases = [(True, 1, "view.png"), (True, 2, "twice.png"), (False, 1, "clear.png")]
        for background, scale, name in cases:
            with self.subTest(name=name):
                path = self.out / name
                self.set_options(scale, background)
                self.save_with_key(path)
                self.assertEqual(path.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(identify(path, "%m %w %h"),
                                 f"PNG {width * scale} {height * scale}")
                middle = pixel(path, width * scale // 2, height * scale // 2)
                corner = pixel(path, 3, 3)
                # The cube's light faces fill the middle, opaque.
                self.assertGreater(min(middle[:3]), 90, middle)
                self.assertEqual(middle[3], 255)
                if background:
                    self.assertEqual(corner, (0x10, 0x11, 0x14, 255))
                else:
                    self.assertEqual(corner[3], 0)
        harness.artifacts_dir().joinpath("e2e").mkdir(parents=True, exist_ok=True)
        for name in ["view.png", "clear.png"]:
            (harness.artifacts_dir() / "e2e" / f"saved-{name}").write_bytes(
                (self.out / name).read_bytes())

    def test_button_suggests_the_models_name_and_cancel_changes_nothing(self):
        # Accepted as it stands, the suggestion saves cube.png in the dialog's folder.
        self.choose_in_menu("Save picture as PNG")
        window = self.wait_dialog()
        # It belongs to the main window: in front of it, modal to it, and named for what it does.
        self.assertEqual(self.desktop.window_name(window), "Save picture")
        self.assertEqual(self.desktop.owner_of(window), self.main_window)
        self.assertIn("_NET_WM_STATE_MODAL",
                      self.desktop.window_property(window, "_NET_WM_STATE"))
        self.desktop.xdotool("windowfocus", "--sync", window)
        self.desktop.xdotool("key", "Return")
        self.wait_dialog_closed(window)
        state = wait_screen(self.viewer, lambda s: s["status"].startswith("Picture saved: "),
                            "the saved picture's path in the status line")
        saved = state["status"].removeprefix("Picture saved: ")
        self.assertTrue(saved.endswith("/cube.png"), saved)
        self.assertEqual(identify(saved, "%m"), "PNG")
        Path(saved).unlink()

        before = read_screen(self.viewer)
        self.press_in_page("F12")
        window = self.wait_dialog()
        self.desktop.xdotool("windowfocus", "--sync", window)
        self.desktop.xdotool("key", "Escape")
        self.wait_dialog_closed(window)
        harness.settle(lambda: read_screen(self.viewer))
        self.assertEqual(read_screen(self.viewer), before)
        self.assertFalse(Path(saved).exists())
        self.assertIsNone(self.viewer.process.poll())

    def test_a_folder_that_may_not_be_written_shows_the_systems_message(self):
        # /sys takes no new files, not even from root.
        self.press_in_page("F12")
        window = self.wait_dialog()
        self.choose(window, "/sys/view.png")
        state = wait_screen(self.viewer,
                            lambda s: s["status"] == "Permission denied (os error 13)",
                            "the write failure in the status line")
        self.assertEqual(state["subtitle"], "cube.stl")
        self.assertIsNotNone(state["stats"])
        self.assertIsNone(self.viewer.process.poll())


if __name__ == "__main__":
    harness.main()
