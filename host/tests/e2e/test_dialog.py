"""open_model_file shows the real open-file dialog: a path typed into it is read and answered as a
ModelFile, Escape answers null, and the program keeps serving while the dialog is open."""

import base64
import json
import unittest

import harness
from page_client import install_client, invoke


class Dialog(harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("dialog").__enter__()
        try:
            cls.viewer = harness.Viewer(cls.desktop, [])
            cls.viewer.wait_loaded()
            install_client(cls.viewer)
            cls.main_window = cls.viewer.x_window()
        except BaseException:
            cls.tearDownClass()
            raise

    def open_dialog(self):
        """Starts open_model_file and returns the dialog's X window once it shows."""
        self.viewer.eval("""
            window.__e2eDialog = window.__e2eBridge.send(
              { kind: "invoke", cmd: "open_model_file", args: {} }).answer;
            return true;""")

        def dialog_window():
            windows = self.desktop.toplevel_windows()
            others = [w for w, (width, height) in windows.items()
                      if w != self.main_window and width > 100 and height > 100]
            return others[0] if others else None

        return harness.wait_for(dialog_window, 60, "the open-file dialog")

    def dialog_answer(self):
        return self.viewer.eval("""
            const late = new Promise((r) => setTimeout(() => r({ late: true }), 30000));
            return await Promise.race([window.__e2eDialog, late]);""")

    def type_into(self, window, *keys, text=None):
        self.desktop.xdotool("windowfocus", "--sync", window)
        for key in keys:
            self.desktop.xdotool("key", "--clearmodifiers", key)
        if text is not None:
            self.desktop.xdotool("type", "--delay", "20", text)

    def pick(self, path):
        window = self.open_dialog()
        # The dialog is open and waiting; the program still answers other calls meanwhile.
        self.assertEqual(invoke(self.viewer, "get_launch_model"), {"ok": True, "value": None})
        self.type_into(window, "ctrl+l", text=str(path))
        self.desktop.screenshot(f"dialog-typed-{path.name.replace(' ', '-')}")
        self.desktop.xdotool("key", "Return")
        return self.dialog_answer()

    def test_typed_path_is_read(self):
        content = b"solid typed\nendsolid typed\n"
        for name in ["Typed Part.STL", "notes-typed.txt"]:
            with self.subTest(name=name):
                path = self.desktop.file(name, content)
                # A typed name is read whatever its extension.
                self.assertEqual(self.pick(path), {"ok": True, "value": {
                    "fileName": name, "filePath": str(path),
                    "data": base64.b64encode(content).decode("ascii")}})

    def test_escape_cancels(self):
        window = self.open_dialog()
        self.desktop.screenshot("dialog-open")
        self.type_into(window, "Escape")
        self.assertEqual(self.dialog_answer(), {"ok": True, "value": None})
        harness.wait_for(lambda: window not in self.desktop.toplevel_windows(), 30,
                         "the dialog to close")
        self.assertIsNone(self.viewer.process.poll())

    def test_no_title_of_its_own(self):
        window = self.open_dialog()
        try:
            title = self.desktop.run(["xdotool", "getwindowname", str(window)]).stdout.strip()
            self.assertNotEqual(title, "VORN 3D Viewer")
        finally:
            self.type_into(window, "Escape")
            self.assertEqual(self.dialog_answer(), {"ok": True, "value": None})


if __name__ == "__main__":
    harness.main()
