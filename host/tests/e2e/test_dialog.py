"""open_model_file shows the real open-file dialog: a path typed into it is read and answered as a
ModelFile, Escape answers null, and the program keeps serving while the dialog is open. The
dialog belongs to the main window (transient for it and modal) and says what it is for."""

import base64

import harness
from page_client import invoke


class Dialog(harness.ViewerSuite):
    desktop_name = "dialog"
    bridge_client = True

    @classmethod
    def prepare(cls):
        cls.main_window = cls.viewer.x_window()

    def open_dialog(self):
        """Starts open_model_file and returns the dialog's X window once it shows."""
        self.viewer.eval("""
            window.__e2eDialog = window.__e2eBridge.send(
              { kind: "invoke", cmd: "open_model_file", args: {} }).answer;
            return true;""")
        return self.desktop.wait_dialog({self.main_window})

    def dialog_answer(self):
        return self.viewer.eval("""
            const late = new Promise((r) => setTimeout(() => r({ late: true }), 30000));
            return await Promise.race([window.__e2eDialog, late]);""")

    def pick(self, path):
        window = self.open_dialog()
        # The dialog is open and waiting; the program still answers other calls meanwhile.
        self.assertEqual(invoke(self.viewer, "get_launch_model"), {"ok": True, "value": None})
        self.desktop.type_into(window, "ctrl+l", text=str(path))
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
        self.desktop.type_into(window, "Escape")
        self.assertEqual(self.dialog_answer(), {"ok": True, "value": None})
        harness.wait_for(lambda: window not in self.desktop.toplevel_windows(), 30,
                         "the dialog to close")
        self.assertIsNone(self.viewer.process.poll())

    def test_belongs_to_the_main_window_with_a_title_of_its_own(self):
        window = self.open_dialog()
        try:
            self.assertEqual(self.desktop.window_name(window), "Open a 3D model")
            self.assertEqual(self.desktop.owner_of(window), self.main_window)
            self.assertIn("_NET_WM_STATE_MODAL",
                          self.desktop.window_property(window, "_NET_WM_STATE"))
        finally:
            self.desktop.type_into(window, "Escape")
            self.assertEqual(self.dialog_answer(), {"ok": True, "value": None})


if __name__ == "__main__":
    harness.main()
