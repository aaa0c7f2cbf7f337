"""Models that keep their buffer, texture or materials in files beside them, opened in the real
program by second launches: the separate glTF shows its texture and the OBJ its material colours
(read back from screenshots), and references that leave the model's folder are refused without
the file being opened, which strace, watching every open of the program, shows."""

import harness
from screen_reader import launch_again
from side_file_checks import SideFileCases


class SideFiles(SideFileCases, harness.ViewerSuite):
    desktop_label = "side-files"

    def open_model(self, path):
        code, _ = launch_again(self.desktop, path)
        self.assertEqual(code, 0)


if __name__ == "__main__":
    harness.main()
