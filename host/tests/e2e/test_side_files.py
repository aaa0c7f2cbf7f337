"""Models that keep their buffer, texture or materials in files beside them, opened in the real
program by second launches: the separate glTF shows its texture and the OBJ its material colours
(read back from screenshots), and references that leave the model's folder are refused without
the file being opened, which strace, watching every open of the program, shows."""

import time

import harness
from model_files import filled_box_stl
from screen_reader import Pointer, launch_again, shown, wait_screen
from side_file_checks import FileOpens, TwoColours, write_fixtures

SECRET_PNG_STATUS = "Ready · 1 texture missing ({})"


class SideFiles(TwoColours, harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("side-files").__enter__()
        try:
            cls.files = cls.desktop.folder / "files"
            write_fixtures(cls.files)
            cls.viewer = harness.Viewer(cls.desktop, [])
            cls.viewer.wait_loaded()
            cls.pointer = Pointer(cls.viewer)
        except BaseException:
            cls.tearDownClass()
            raise

    def open_by_second_launch(self, path):
        code, _ = launch_again(self.desktop, path)
        self.assertEqual(code, 0)

    def test_separate_gltf_shows_its_texture(self):
        self.open_by_second_launch(self.files / "separate" / "scene.gltf")
        state = wait_screen(self.viewer, shown("scene.gltf"), "the separate glTF")
        self.assertEqual(state["stats"]["Vertices"], "4")
        self.assert_two_colours("side-files-separate-gltf")

    def test_obj_shows_its_material_colours(self):
        self.open_by_second_launch(self.files / "obj" / "box.obj")
        wait_screen(self.viewer, shown("box.obj"), "the OBJ with its materials")
        self.assert_two_colours("side-files-obj")

    def test_references_out_of_the_folder_are_never_opened(self):
        deep = self.files / "escape" / "deep"
        marker = self.desktop.file("marker.stl", filled_box_stl(1, 1, 1, faces=12))
        opens = FileOpens(self.viewer.process.pid, self.desktop.folder / "opens.log")
        try:
            # strace watches once it sees the program open the marker.
            deadline = time.monotonic() + 60
            while str(marker) not in opens.opened():
                self.assertLess(time.monotonic(), deadline, "strace never saw the marker opened")
                self.open_by_second_launch(marker)
                time.sleep(1.0)
            wait_screen(self.viewer, shown("marker.stl"), "the marker")

            for name, reference in (("buffer-up.gltf", "../../secret.bin"),
                                    ("buffer-root.gltf", "/etc/passwd")):
                self.open_by_second_launch(deep / name)
                state = wait_screen(
                    self.viewer, lambda s: "outside the model's folder" in (s["status"] or ""),
                    f"{name} refused")
                self.assertIn(f'"{reference}"', state["status"])
                self.assertEqual(state["subtitle"], name)

            secret_png = self.files / "secret.png"
            for name, reference in (("texture-up.gltf", "../../secret.png"),
                                    ("texture-root.gltf", str(secret_png))):
                self.open_by_second_launch(deep / name)
                wait_screen(self.viewer, shown(name, SECRET_PNG_STATUS.format(reference)),
                            f"{name} without its texture")
                regions = self.regions(f"side-files-{name}")
                self.assertLess(regions["red"][0] + regions["green"][0], 200, regions)
        finally:
            opens.stop()

        log = opens.opened()
        self.assertIn("scene.bin", log, "strace sees the side files the program does read")
        for line in log.splitlines():
            self.assertNotIn("secret", line)
            self.assertNotIn("/etc/passwd", line)


if __name__ == "__main__":
    harness.main()
