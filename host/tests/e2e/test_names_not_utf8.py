"""File names that are not UTF-8 (legal on Linux): a first launch and a second launch both open
such a file. The host keeps the name's own bytes; the screen shows U+FFFD for what it cannot
show."""

import os

import harness
from model_files import filled_box_stl
from screen_reader import expected_stats, launch_again, save_screenshot, shown, wait_screen


def raw_name(name):
    """The name with its bytes kept, as Python hands such names to the system."""
    return os.fsdecode(name)


class NamesNotUtf8(harness.ViewerSuite):
    desktop_name = "names-not-utf8"

    @classmethod
    def launch_arguments(cls):
        box = filled_box_stl(10, 20, 5, faces=12)
        return [cls.desktop.file(raw_name(b"launch \xff.stl"), box)]

    def test_1_a_first_launch_shows_the_file(self):
        state = wait_screen(self.viewer, shown("launch \ufffd.stl"), "the launch file")
        save_screenshot(self.desktop, "name-not-utf8-launch")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 36, 12, "10.000 x 20.000 x 5.000"))

    def test_2_a_second_launch_shows_the_file(self):
        wait_screen(self.viewer, shown("launch \ufffd.stl"), "the launch file")
        # In a folder whose name is not UTF-8 either, as in an old archive.
        box = filled_box_stl(30, 5, 7.5, faces=12)
        path = self.desktop.file(raw_name(b"caf\xe9/pi\xe8ce.STL"), box)
        self.assertEqual(launch_again(self.desktop, path)[0], 0)
        state = wait_screen(self.viewer, shown("pi\ufffdce.STL"), "the second launch's file")
        save_screenshot(self.desktop, "name-not-utf8-second-launch")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 36, 12, "30.000 x 5.000 x 7.500"))


if __name__ == "__main__":
    harness.main()
