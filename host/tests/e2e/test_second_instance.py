"""A second launch of the program while it runs: the running window comes forward, a usable model
file reaches the page as the "open-file" event, and the second process ends at once without a
window of its own."""

import os
import subprocess
import time

import harness

TITLE = "VORN 3D Viewer"


class SecondInstance(harness.ViewerSuite):
    # The running instance works in `home`; second launches may come from elsewhere.
    desktop_name = "second-instance"
    working_folder = "files"
    bridge_client = True

    @classmethod
    def prepare(cls):
        cls.home = cls.files
        # A listener of the test's own, beside the screen's.
        cls.listener = cls.viewer.eval("""
            const { answer } = window.__e2eBridge.send({ kind: "listen", event: "open-file" });
            return (await answer).value;""")

    def launch_again(self, *args, cwd=None):
        """Runs a second launch to its end; returns its seconds."""
        return self.run_again(*args, cwd=cwd)[0]

    def run_again(self, *args, cwd=None):
        """Runs a second launch to its end; returns its seconds and its standard error."""
        started = time.monotonic()
        result = subprocess.run([str(harness.viewer_path()), *map(str, args)],
                                cwd=cwd or self.home, env=self.desktop.env(),
                                capture_output=True, text=True, timeout=60)
        elapsed = time.monotonic() - started
        self.assertEqual(result.returncode, 0, result.stderr)
        return elapsed, result.stderr

    def own_events(self):
        return self.viewer.eval(f"""
            return window.__e2eBridge.events
              .filter((e) => e.listener === {self.listener})
              .map((e) => [e.name, e.payload]);""")

    def clear_events(self):
        self.viewer.eval("window.__e2eBridge.events.length = 0; return true;")

    def wait_own_events(self, count):
        return harness.wait_for(lambda: (lambda e: e if len(e) >= count else None)(
            self.own_events()), 30, f"{count} open-file events")

    def setUp(self):
        self.assertIsNone(self.viewer.process.poll(), "the running instance ended")
        self.clear_events()

    def test_model_file_is_forwarded_to_the_page(self):
        model = self.desktop.file("Part.STL", b"solid part\nendsolid part\n")
        seconds = self.launch_again(model)
        print(f"second launch with a model file ended after {seconds:.3f} s")
        self.assertEqual(self.wait_own_events(1), [["open-file", str(model)]])
        # The screen's own subscription got it as well, and only one window exists.
        screen_events = self.viewer.eval(f"""
            return window.__e2eBridge.events.filter((e) => e.listener !== {self.listener})
              .map((e) => [e.name, e.payload]);""")
        self.assertIn(["open-file", str(model)], screen_events)
        self.assertEqual(len(self.desktop.find_windows(TITLE)), 1)

    def test_unusable_launches_emit_nothing(self):
        notes = self.desktop.file("notes.txt", "not a model")
        (self.home / "elsewhere").mkdir(exist_ok=True)
        only_home = self.desktop.file("near.obj", "v 0 0 0\n")
        self.assertTrue(only_home.exists())
        first = self.desktop.file("first.ply", "ply\n")
        second = self.desktop.file("second.obj", "v 0 0 0\n")
        cases = [
            ((), None),
            ((notes,), None),
            ((self.home / "missing.stl",), None),
            # tested in the second launch's own folder, where near.obj is not
            (("near.obj",), self.home / "elsewhere"),
        ]
        for args, cwd in cases:
            with self.subTest(args=args):
                self.launch_again(*args, cwd=cwd)
        # Two files: only the first. Everything before it emitted nothing, in order.
        self.launch_again(notes, first, second)
        self.assertEqual(self.wait_own_events(1), [["open-file", str(first)]])
        self.viewer.eval("return await new Promise((r) => setTimeout(() => r(true), 500));")
        self.assertEqual(self.own_events(), [["open-file", str(first)]])

    def test_relative_path_is_found_in_the_launch_folder_and_sent_absolute(self):
        self.desktop.file("rel.stl", b"solid r\nendsolid r\n")
        elsewhere = self.home / "other"
        elsewhere.mkdir(exist_ok=True)
        self.desktop.file("other/rel.stl", b"solid o\nendsolid o\n")
        cases = [(self.home, "./rel.stl"), (elsewhere, "rel.stl"), (elsewhere, "../rel.stl")]
        for cwd, arg in cases:
            with self.subTest(cwd=cwd, arg=arg):
                self.clear_events()
                self.launch_again(arg, cwd=cwd)
                self.assertEqual(self.wait_own_events(1),
                                 [["open-file", os.path.join(str(cwd), arg)]])

    def test_unusable_launches_say_why_on_their_own_standard_error(self):
        notes = self.desktop.file("notes.txt", "not a model")
        self.desktop.file("README", "no extension")
        (self.home / "folder.stl").mkdir(exist_ok=True)
        not_a_model = " is not a 3D model file (STL, OBJ, 3MF, PLY, GLTF, GLB, AMF, OFF, 3DS, DAE, FBX, WRL, VRML, 3DM, STEP, STP, IGES, IGS or BREP)"
        cases = [
            ((notes,), f'"{notes}"{not_a_model}'),
            (("README",), f'"README"{not_a_model}'),
            (("folder.stl",), '"folder.stl" is a folder'),
            (("missing.obj",), '"missing.obj" was not found'),
            ((notes, "folder.stl"), f'"{notes}"{not_a_model}; "folder.stl" is a folder'),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                stderr = self.run_again(*args)[1]
                self.assertEqual(stderr, f"VORN 3D Viewer: nothing was opened: {why}.\n")
        # Nothing asked, or a file sent: nothing to say.
        model = self.desktop.file("said.stl", b"solid s\nendsolid s\n")
        for args in ((), (model,)):
            with self.subTest(args=args):
                self.assertEqual(self.run_again(*args)[1], "")
        self.assertEqual(self.wait_own_events(1), [["open-file", str(model)]])

    def test_twenty_launches_in_a_row(self):
        models = [self.desktop.file(f"row-{i:02}.obj", f"v {i} 0 0\n") for i in range(20)]
        times = [self.launch_again(model) for model in models]
        print("twenty second launches: " + " ".join(f"{t:.2f}" for t in times) + " s")
        events = self.wait_own_events(20)
        self.assertEqual(events, [["open-file", str(model)] for model in models])
        self.assertIsNone(self.viewer.process.poll())
        self.assertEqual(len(self.desktop.find_windows(TITLE)), 1)
        self.assertTrue(self.viewer.eval("return document.readyState === 'complete';"))

    def test_window_comes_forward(self):
        window = self.viewer.x_window()
        # Another program's window covers the viewer; there is no window manager, so the X
        # stacking order tells which is in front.
        cover = subprocess.Popen(["xmessage", "-geometry", "1900x1060+0+0", "cover"],
                                 env=self.desktop.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(harness._stop, cover)
        cover_window = harness.wait_for(lambda: self.desktop.find_windows("xmessage"), 30,
                                        "the covering window")[0]
        harness.wait_for(lambda: self.front_of(window, cover_window) == cover_window, 30,
                         "the cover in front")
        self.launch_again()  # no file: raised all the same
        harness.wait_for(lambda: self.front_of(window, cover_window) == window, 30,
                         "the viewer in front")
        self.assertEqual(self.own_events(), [])

    def front_of(self, *windows):
        """Of `windows`, the one highest in the X stacking order (their top-level frames)."""
        tree = self.desktop.run(["xwininfo", "-root", "-children"]).stdout
        # XQueryTree, and so xwininfo, lists the root's children from the top of the stack.
        order = [int(line.split()[0], 16) for line in tree.splitlines()
                 if line.strip().startswith("0x")]
        ranks = {}
        for window in windows:
            top = self.toplevel_of(window)
            if top in order:
                ranks[window] = order.index(top)
        return min(ranks, key=ranks.get) if ranks else None

    def toplevel_of(self, window):
        """The root's child that holds `window` (itself without a window manager)."""
        current = window
        while True:
            info = self.desktop.run(["xwininfo", "-id", str(current), "-tree"]).stdout
            parent = [line for line in info.splitlines() if "Parent window id:" in line]
            if not parent or "(the root window)" in parent[0]:
                return current
            current = int(parent[0].split("Parent window id:")[1].split()[0], 16)


if __name__ == "__main__":
    harness.main()
