"""Without a reachable session bus the program still shows its window and writes nothing outside
its own runtime and cache folders, not even as root with a bus address whose socket would lie in
the root folder (where the web view's sandbox once left a /.flatpak-info behind, after which no
window showed) or in a folder that does not exist (where the web view once ended the program);
the next normal launch then shows its window."""

import os
import time
import unittest
import uuid
from pathlib import Path

import harness

ROOT_MARK = Path("/.flatpak-info")


def tree(folder):
    """Every path under `folder`, relative to it."""
    return {path.relative_to(folder) for path in folder.rglob("*")}


class NoSessionBus(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root can write into the root folder")
        self.assertFalse(ROOT_MARK.exists(),
                         f"{ROOT_MARK} is there before the test: every launch would fail")

    def tearDown(self):
        # A failed run must not leave the machine unable to show any window.
        if ROOT_MARK.exists() and ROOT_MARK.stat().st_size == 0:
            ROOT_MARK.unlink()

    def test_a_missing_bus_in_the_root_folder_leaves_nothing_behind(self):
        missing = f"/vorn-e2e-missing-bus-{uuid.uuid4().hex}"
        cases = [
            ("a socket in the root folder", f"unix:path={missing}",
             "names a socket in the root folder"),
            # The web view's sandbox cannot bind a folder that is not there.
            ("a socket in a missing folder", f"unix:path=/run/vorn-e2e-{uuid.uuid4().hex}/bus",
             "names a socket that does not exist"),
        ]
        for what, address, explained in cases:
            with self.subTest(what):
                self.run_without_bus(address, explained)
        self.assertFalse(Path(missing).exists())

    def run_without_bus(self, address, explained):
        with harness.Desktop("no-bus", session_bus=False) as desktop:
            model = desktop.file("cube.stl", b"solid c\nendsolid c\n")
            root_before = set(os.listdir("/"))
            home = desktop.folder / "home"
            home_before = tree(home) if home.exists() else set()
            with harness.Viewer(desktop, [model],
                                env={"DBUS_SESSION_BUS_ADDRESS": address}) as viewer:
                viewer.wait_loaded()
                self.assertTrue(viewer.x_window())
                # Give the web view's helper processes time to have started and settled.
                time.sleep(2.0)
                log = viewer.log()
            self.assertEqual(set(os.listdir("/")) - root_before, set(), log)
            self.assertFalse(ROOT_MARK.exists())
            # The home folder gets nothing of ours either (no bus started on our behalf).
            new_in_home = {p for p in tree(home) - home_before if p.parts[0] != ".cache"}
            self.assertEqual(new_in_home, set(), log)
            self.assertIn(explained, log)

        # The next normal launch, with a bus, shows its window.
        with harness.Desktop("after-no-bus") as desktop:
            with harness.Viewer(desktop, []) as viewer:
                viewer.wait_loaded()
                self.assertTrue(viewer.x_window())


if __name__ == "__main__":
    harness.main()
