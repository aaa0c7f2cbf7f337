"""A newer load stops the older one in the real program. A large STL is launched, and launched
again while the first launch is still loading: the second launch's load takes the first one's
place, which stops its transfer and its parse and lets go of its data, so the peak memory (PSS of
the program and its web processes, sampled) of the double launch stays within 1.3 times that of
the same file launched once. Both peaks are printed."""

import sys
import tempfile
import time
import unittest
from pathlib import Path

import harness
from screen_reader import launch_again, read_screen, shown, wait_screen

sys.path.insert(0, str(harness.source_dir() / "bench"))
from model_files import write_sheet_stl  # noqa: E402
from process_tree import PeakSampler, pss_mb  # noqa: E402

# 1,280,000 triangles, 64 MB: big enough that its load dwarfs the program at rest, small enough
# that both launches load within a minute on a loaded two-core machine.
CELLS = 800
RATIO = 1.3


def launch_and_measure(desktop, model, again=False):
    """Peak PSS (MB) from the launch with `model` until it is shown and has settled; with
    `again`, the file is launched a second time while the first launch is still loading."""
    with harness.Viewer(desktop, [model]) as viewer:
        with PeakSampler(viewer.process.pid, pss_mb, interval=0.1) as memory:
            if again:
                # The window exists once the first instance owns its name on the bus; the launch
                # file is then being asked for, read, sent or parsed.
                viewer.x_window()
                code, _ = launch_again(desktop, model)
                assert code == 0, code
            wait_screen(viewer, shown(model.name), "the model to be shown")
            # What a load leaves for the collector goes in the seconds after it is shown.
            time.sleep(3)
            state = read_screen(viewer)
        assert state["status"] == "Ready", state
        return memory.peak


class SupersededLoad(unittest.TestCase):
    def test_a_second_launch_during_the_first_keeps_one_load_alive(self):
        with tempfile.TemporaryDirectory(prefix="vorn-superseded-") as folder, \
                harness.Desktop("superseded") as desktop:
            model = Path(folder) / "sheet.stl"
            write_sheet_stl(model, CELLS)
            single = launch_and_measure(desktop, model)
            double = launch_and_measure(desktop, model, again=True)
            size = model.stat().st_size / 1024 ** 2
            print(f"{size:.0f} MB STL: peak PSS launched once {single:.0f} MB, launched again "
                  f"while loading {double:.0f} MB, ratio {double / single:.2f} "
                  f"(at most {RATIO})")
            self.assertLessEqual(double, RATIO * single)


if __name__ == "__main__":
    harness.main()
