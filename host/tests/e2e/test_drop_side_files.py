"""Models dropped from another program with files beside them, in the real program: a dropped
separate glTF shows its texture and a dropped OBJ its material colours (read back from
screenshots), and the references of a dropped glTF that leave its folder are refused without
the file being opened, which strace, watching every open of the program, shows."""

import time

import harness
from drags import drag, start_drag_source
from model_files import filled_box_stl
from screen_reader import Pointer, launch_again, shown, wait_screen
from side_file_checks import FileOpens, TwoColours, write_fixtures


class DroppedSideFiles(TwoColours, harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("drop-side-files").__enter__()
        try:
            cls.files = cls.desktop.folder / "files"
            write_fixtures(cls.files)
            cls.viewer = harness.Viewer(cls.desktop, [])
            cls.viewer.wait_loaded()
            cls.pointer = Pointer(cls.viewer)
        except BaseException:
            cls.tearDownClass()
            raise

    def drop(self, path):
        """Drags `path` from another program onto the view; the drag source is gone once the
        screen names the file, so that it covers none of the view."""
        source = start_drag_source(self.desktop, [path])
        try:
            drag(self.desktop)
            wait_screen(self.viewer, lambda s: s["subtitle"] == path.name, f"{path.name} dropped")
        finally:
            self.desktop.stop(source)

    def test_a_dropped_separate_gltf_shows_its_texture(self):
        self.drop(self.files / "separate" / "scene.gltf")
        state = wait_screen(self.viewer, shown("scene.gltf"), "the separate glTF")
        self.assertEqual(state["stats"]["Vertices"], "4")
        self.assert_two_colours("drop-side-files-separate-gltf")

    def test_a_dropped_obj_shows_its_material_colours(self):
        self.drop(self.files / "obj" / "box.obj")
        wait_screen(self.viewer, shown("box.obj"), "the OBJ with its materials")
        self.assert_two_colours("drop-side-files-obj")

    def test_references_of_a_dropped_model_out_of_its_folder_are_never_opened(self):
        deep = self.files / "escape" / "deep"
        marker = self.desktop.file("marker.stl", filled_box_stl(1, 1, 1, faces=12))
        opens = FileOpens(self.viewer.process.pid, self.desktop.folder / "opens.log")
        try:
            # strace watches once it sees the program open the marker.
            deadline = time.monotonic() + 60
            while str(marker) not in opens.opened():
                self.assertLess(time.monotonic(), deadline, "strace never saw the marker opened")
                self.assertEqual(launch_again(self.desktop, marker)[0], 0)
                time.sleep(1.0)
            wait_screen(self.viewer, shown("marker.stl"), "the marker")

            self.drop(deep / "buffer-up.gltf")
            state = wait_screen(
                self.viewer, lambda s: "outside the model's folder" in (s["status"] or ""),
                "buffer-up.gltf refused")
            self.assertIn('"../../secret.bin"', state["status"])

            self.drop(deep / "texture-up.gltf")
            wait_screen(self.viewer,
                        shown("texture-up.gltf", "Ready · 1 texture missing (../../secret.png)"),
                        "texture-up.gltf without its texture")
            regions = self.regions("drop-side-files-texture-up")
            self.assertLess(regions["red"][0] + regions["green"][0], 200, regions)
        finally:
            opens.stop()

        log = opens.opened()
        self.assertIn("scene.bin", log, "strace sees the side files the program does read")
        for line in log.splitlines():
            self.assertNotIn("secret", line)


if __name__ == "__main__":
    harness.main()
