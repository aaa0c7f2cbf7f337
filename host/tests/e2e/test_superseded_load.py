"""A newer load stops the older one in the real program. A large STL is launched, and launched
again while the first launch's file is still on its way to the page: the second launch's load
takes the first one's place, which stops its transfer and its parse and lets go of its data. So
only the second load parses the file (the page's load marks count the parses since it began), and
the peak memory (PSS of the program and its web processes, sampled) of the double launch stays
within 1.3 times that of the same file launched once. Both peaks are printed.

The file is big enough that its transfer to the page takes seconds, so the second launch comes
while the first load is still on its way, not after it has been shown. Where a newer load only
made the older one's outcome ignored, the first load was still parsed to its end after the second
had begun."""

import tempfile
import time
import unittest
from pathlib import Path

import harness
from model_cache import write_sheet_stl
from process_tree import PeakSampler, pss_mb
from screen_reader import launch_again, read_screen, shown, wait_screen

# 3,125,000 triangles, 156 MB: its transfer to the page takes seconds even on a fast machine.
CELLS = 1250
RATIO = 1.3
LOAD_TIMEOUT = 300.0  # seconds for one launch of the file, on a loaded two-core machine

# The page has asked the host for its launch file and has not had all of its bytes yet: the host
# answers, or the bytes are on their way by the file's route.
LAUNCH_FILE_ON_ITS_WAY = """
return performance.getEntriesByName("vorn:launch-asked").length > 0
    && performance.getEntriesByName("vorn:decoded").length === 0;
"""


# The model parses the page made since the latest load began (a load's start clears the marks).
PARSES_SINCE_LOAD_START = """
return performance.getEntriesByName("vorn:parsed").length;
"""


def launch_file_on_its_way(viewer):
    try:
        return viewer.eval(LAUNCH_FILE_ON_ITS_WAY)
    except harness.ProbeError:
        return False  # the page is still being loaded


def launch_and_measure(desktop, model, again=False):
    """Peak PSS (MB) from the launch with `model` until it is shown and has settled, the seconds
    it took, and the parses made since the latest load began; with `again`, the file is launched
    a second time while the first launch's file is on its way to the page."""
    with harness.Viewer(desktop, [model]) as viewer:
        with PeakSampler(viewer.process.pid, pss_mb, interval=0.1) as memory:
            if again:
                harness.wait_for(lambda: launch_file_on_its_way(viewer), 120,
                                 "the launch file to be asked for", interval=0.05)
                code, _ = launch_again(desktop, model)
                assert code == 0, code
            wait_screen(viewer, shown(model.name), "the model to be shown", timeout=LOAD_TIMEOUT)
            seconds = time.monotonic() - viewer.started_at
            # What a load leaves for the collector goes in the seconds after it is shown.
            time.sleep(3)
            state = read_screen(viewer)
            parses = viewer.eval(PARSES_SINCE_LOAD_START)
        assert state["status"] == "Ready", state
        return memory.peak, seconds, parses


class SupersededLoad(unittest.TestCase):
    def test_a_second_launch_during_the_first_keeps_one_load_alive(self):
        with tempfile.TemporaryDirectory(prefix="vorn-superseded-") as folder, \
                harness.Desktop("superseded") as desktop:
            model = Path(folder) / "sheet.stl"
            write_sheet_stl(model, CELLS)
            single, single_seconds, _ = launch_and_measure(desktop, model)
            model_size = model.stat().st_size / 1024 ** 2
            double, double_seconds, parses = launch_and_measure(desktop, model, again=True)
            print(f"{model_size:.0f} MB STL: peak PSS launched once {single:.0f} MB (shown after "
                  f"{single_seconds:.0f} s), launched again while its file was on its way "
                  f"{double:.0f} MB (shown after {double_seconds:.0f} s), ratio "
                  f"{double / single:.2f} (at most {RATIO}); parses since the second load began: "
                  f"{parses}")
            self.assertEqual(parses, 1, "the first load was parsed after the second began")
            self.assertLessEqual(double, RATIO * single)


if __name__ == "__main__":
    harness.main()
