"""The window `main`: title, size, minimum size, icon, no menu bar; and how the process ends."""

import unittest

import subprocess

from harness import Desktop, Viewer, ViewerSuite, main, settle, viewer_path


class MainWindow(ViewerSuite):
    desktop_name = "window"

    def test_opens_titled_at_1200_by_800(self):
        state = self.viewer.window()
        self.assertEqual(state["title"], "VORN 3D Viewer")
        self.assertEqual(state["name"], "main")
        self.assertEqual((state["viewWidth"], state["viewHeight"]), (1200, 800))
        self.assertEqual(self.viewer.eval("return [innerWidth, innerHeight]"), [1200, 800])
        self.assertFalse(state["menubar"])
        self.assertFalse(state["maximized"])
        self.assertFalse(state["minimized"])
        self.assertTrue(state["visible"])
        self.assertEqual(state["uri"], "vorn://localhost/index.html")
        self.desktop.screenshot("window-opened")

    def test_one_window_on_the_display(self):
        self.assertEqual(len(self.desktop.find_windows("VORN 3D Viewer")), 1)

    def test_window_carries_the_product_icon(self):
        self.assertEqual(self.viewer.window()["iconName"], "com.vorn.3dviewer")
        # GTK hands the X server the icon only when the theme has it, so this proves the icon
        # was found (from the build folder's theme).
        result = self.desktop.run(["xprop", "-id", str(self.viewer.x_window()), "_NET_WM_ICON"])
        self.assertIn("Icon (", result.stdout, result.stdout + result.stderr)

    def test_zoom_keys_and_control_wheel_leave_the_page_at_its_size(self):
        self.desktop.xdotool("windowfocus", "--sync", self.viewer.x_window())
        self.desktop.xdotool("mousemove", 300, 120)  # over the view, for the wheel
        self.viewer.eval("""
            window.__keys = [];
            addEventListener("keydown", (event) => __keys.push(event.key));
            return null;""")
        for keys in ("ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0"):
            self.desktop.xdotool("key", "--clearmodifiers", keys)
        self.desktop.xdotool("keydown", "ctrl", "click", 4, "click", 4, "keyup", "ctrl")
        page = settle(lambda: self.viewer.eval(
            "return {size: [innerWidth, innerHeight, devicePixelRatio], keys: __keys.length}"))
        self.assertGreaterEqual(page["keys"], 4)  # the keys did reach the page
        self.assertEqual(page["size"], [1200, 800, 1])

    def test_cannot_be_made_smaller_than_900_by_620(self):
        window = self.viewer.x_window()
        # What a window manager enforces when the user drags the frame.
        hints = self.desktop.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"]).stdout
        self.assertIn("program specified minimum size: 900 by 620", hints)

        def sizes():
            state = self.viewer.window()
            return (state["viewWidth"], state["viewHeight"]), self.desktop.window_size(window)

        # Without a window manager (as here) the X server takes any size; GTK then puts its
        # minimum back.
        for width, height in ((300, 200), (899, 800), (1200, 619)):
            with self.subTest(size=(width, height)):
                self.desktop.xdotool("windowsize", window, width, height)
                view, x_size = settle(sizes)
                self.assertEqual(view, (max(width, 900), max(height, 620)))
                self.assertEqual(x_size, view)
        self.desktop.xdotool("windowsize", window, 1000, 700)
        self.assertEqual(settle(sizes), ((1000, 700), (1000, 700)))
        self.assertEqual(self.viewer.eval("return [innerWidth, innerHeight]"), [1000, 700])
        self.desktop.xdotool("windowsize", window, 1200, 800)
        self.assertEqual(settle(sizes), ((1200, 800), (1200, 800)))


class ProcessEnd(unittest.TestCase):
    def test_closing_the_window_ends_with_0(self):
        with Desktop("close") as desktop, Viewer(desktop) as viewer:
            viewer.wait_loaded()
            viewer.request("close")
            self.assertEqual(viewer.wait_exit(), 0, viewer.log())

    def test_without_a_display_ends_with_101_and_says_why(self):
        with Desktop("nodisplay") as desktop:
            env = desktop.env(DISPLAY=None, WAYLAND_DISPLAY=None)
            result = subprocess.run([str(viewer_path())], env=env, capture_output=True,
                                    text=True, timeout=60)
            self.assertEqual(result.returncode, 101, result.stderr)
            self.assertIn("error while running VORN 3D Viewer: cannot open display",
                          result.stderr)

    def test_without_a_session_bus_runs_alone(self):
        with Desktop("nobus", session_bus=False) as desktop:
            missing_bus = f"unix:path={desktop.folder}/no-bus-here"
            with Viewer(desktop, env={"DBUS_SESSION_BUS_ADDRESS": missing_bus}) as viewer:
                viewer.wait_loaded()
                self.assertEqual(viewer.window()["title"], "VORN 3D Viewer")
                viewer.request("close")
                self.assertEqual(viewer.wait_exit(), 0, viewer.log())

    def test_a_bus_that_refuses_the_name_still_gets_a_window(self):
        refuse = '<policy context="mandatory"><deny own="com.vorn._3dviewer"/></policy>'
        with Desktop("refused", bus_policy=refuse) as desktop, Viewer(desktop) as viewer:
            viewer.wait_loaded()
            self.assertEqual(viewer.window()["title"], "VORN 3D Viewer")
            self.assertIn("the single-instance guard is not available", viewer.log())
            viewer.request("close")
            self.assertEqual(viewer.wait_exit(), 0, viewer.log())


class SecondLaunch(unittest.TestCase):
    def test_a_second_launch_ends_with_0_and_opens_no_window(self):
        with Desktop("second") as desktop, Viewer(desktop) as viewer:
            viewer.wait_loaded()
            model = desktop.file("part.stl", "solid part\nendsolid part\n")
            for args in ([], [str(model)], ["notes.txt"]):
                with self.subTest(args=args):
                    second = subprocess.run([str(viewer_path()), *args], env=desktop.env(),
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual(second.returncode, 0, second.stderr)
                    self.assertEqual(len(desktop.find_windows("VORN 3D Viewer")), 1)
            self.assertIsNone(viewer.process.poll())


if __name__ == "__main__":
    main()
