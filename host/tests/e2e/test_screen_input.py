"""The screen's own inputs against the real program: the Open button through the real native
dialog (a typed path, and a cancel), and a real drag of model files from another program onto
the window."""

import harness
from drags import OVER_THE_VIEW, press_and_move, release, start_drag_source
from model_files import filled_box_stl
from screen_reader import (LOAD_TIMEOUT, Pointer, crop, expected_stats, read_screen,
                           save_screenshot, shown, wait_painted, wait_screen)


class ScreenInput(harness.ViewerSuite):
    desktop_name = "screen-input"
    source = None

    @classmethod
    def prepare(cls):
        cls.main_window = cls.viewer.x_window()

    @classmethod
    def tearDownClass(cls):
        harness._stop(cls.source)
        super().tearDownClass()

    def setUp(self):
        self.assertIsNone(self.viewer.process.poll(), "the viewer ended")

    def open_dialog(self, pointer):
        """Clicks the Open button for real; returns the dialog's X window once it shows."""
        before = set(self.desktop.toplevel_windows())
        pointer.click(".topbar .primary-button")
        return self.desktop.wait_dialog(before | {self.main_window})

    def start_source(self, *paths):
        """Starts the drag-source program offering `paths`, in place of any earlier one."""
        if self.source is not None:
            harness._stop(self.source)
            harness.wait_for(lambda: not self.desktop.find_windows("vorn drag source"), 30,
                             "the earlier drag source to go")
        type(self).source = start_drag_source(self.desktop, paths)

    def test_1_start_without_a_file_is_empty(self):
        state = read_screen(self.viewer)
        save_screenshot(self.desktop, "screen-input-1-empty")
        self.assertEqual(state["subtitle"], "Drop a model or open a file")
        self.assertEqual(state["status"], "Drop a model or open a file")
        self.assertEqual(state["panelEmpty"], "No model loaded")
        self.assertTrue(state["emptyState"])
        self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))

    def test_2_open_button_and_the_native_dialog(self):
        model = self.desktop.file("picked/Dialog Part.stl",
                                  filled_box_stl(12, 3, 4.25, faces=2000))
        pointer = Pointer(self.viewer)

        # Cancelled with nothing shown: back to the empty screen.
        button = pointer.rect(".topbar .primary-button")
        pointer.hover(".topbar .primary-button")  # so that only the click changes its look
        idle = crop(save_screenshot(self.desktop, "screen-input-2-before-open"), button,
                    "screen-input-2-idle-button")
        window = self.open_dialog(pointer)
        state = wait_screen(self.viewer, lambda s: s["openLabel"] == "Loading", "Loading")
        # The page goes on painting while the dialog is up: the button reads "Loading".
        wait_painted(self.desktop, "screen-input-2-dialog-open", button, idle)
        self.assertTrue(state["openDisabled"])
        self.assertTrue(state["spinning"])
        self.assertFalse(state["emptyState"])
        self.desktop.type_into(window, "Escape")
        state = wait_screen(self.viewer, lambda s: s["openLabel"] == "Open", "the cancel")
        self.assertEqual(state["status"], "Drop a model or open a file")
        self.assertTrue(state["emptyState"])

        # A typed path is shown.
        window = self.open_dialog(pointer)
        self.desktop.type_into(window, "ctrl+l", text=str(model))
        self.desktop.xdotool("key", "Return")
        state = wait_screen(self.viewer, shown("Dialog Part.stl"), "the picked model")
        save_screenshot(self.desktop, "screen-input-2-dialog-picked")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 6000, 2000, "12.000 x 3.000 x 4.250"))
        self.assertFalse(state["emptyState"])
        self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))

        # Cancelled with a file shown: "Ready" again, the model kept.
        window = self.open_dialog(pointer)
        self.desktop.type_into(window, "Escape")
        state = wait_screen(self.viewer, lambda s: s["openLabel"] == "Open", "the cancel")
        self.assertEqual(state["status"], "Ready")
        self.assertEqual(state["subtitle"], "Dialog Part.stl")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 6000, 2000, "12.000 x 3.000 x 4.250"))
        harness.wait_for(lambda: window not in self.desktop.toplevel_windows(), 30,
                         "the dialog to close")

    def test_3_real_drop_from_another_program(self):
        dropped = self.desktop.file("dropped part.stl", filled_box_stl(8, 2, 6, faces=12))
        ignored = self.desktop.file("second.stl", filled_box_stl(1, 1, 1, faces=12))
        self.start_source(dropped, ignored)
        pointer = Pointer(self.viewer)
        middle = pointer.rect(".viewport")
        # The middle of the view, where the overlay's text will be.
        middle = (middle[0] + middle[2] // 4, middle[1] + middle[3] // 3, middle[2] // 2,
                  middle[3] // 3)
        plain = crop(save_screenshot(self.desktop, "screen-input-3-before-drag"), middle,
                     "screen-input-3-plain-view")
        press_and_move(self.desktop, OVER_THE_VIEW)
        harness.wait_for(lambda: read_screen(self.viewer)["dragging"], 30,
                         "the drop overlay")
        wait_painted(self.desktop, "screen-input-3-dragging", middle, plain)
        overlay = self.viewer.eval(
            "return document.querySelector('.drop-overlay')?.textContent.trim() ?? null;")
        self.assertEqual(overlay, "Drop model to view")
        release(self.desktop)

        state = wait_screen(self.viewer, shown("dropped part.stl"), "the dropped model",
                            timeout=LOAD_TIMEOUT)
        save_screenshot(self.desktop, "screen-input-3-dropped")
        self.assertFalse(state["dragging"])
        # Only the first file of the drop is taken.
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 36, 12, "8.000 x 2.000 x 6.000"))


    def test_4_dropped_file_of_another_type_is_refused(self):
        shown_before = wait_screen(self.viewer, shown("dropped part.stl"), "the dropped model")
        notes = self.desktop.file("notes.txt", "not a model\n")
        self.start_source(notes)
        press_and_move(self.desktop, OVER_THE_VIEW)
        harness.wait_for(lambda: read_screen(self.viewer)["dragging"], 30, "the drop overlay")
        release(self.desktop)
        state = wait_screen(self.viewer, lambda s: s["status"] == "Unsupported file type",
                            "the refusal")
        save_screenshot(self.desktop, "screen-input-4-refused")
        # Only the status line changes: the model, its name and stats stay.
        self.assertFalse(state["dragging"])
        self.assertEqual(state["subtitle"], "dropped part.stl")
        self.assertEqual(state["stats"], shown_before["stats"])
        self.assertIsNone(state["recovery"])
        self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))


if __name__ == "__main__":
    harness.main()
