"""What the side-file tests of the real program share: the side-file models of the repository's
generator, the colours a screenshot shows of them, and a watch on the files the program opens."""

import signal
import subprocess
import time

import harness
from screen_reader import save_screenshot


def write_fixtures(folder):
    """The side-file models of the repository's generator, written into `folder`."""
    generator = harness.source_dir() / "ui" / "tests" / "unit" / "fixtures" / "write-side-files.mjs"
    subprocess.run(["node", str(generator), str(folder)], check=True, timeout=120)


def colour_regions(path, box):
    """Counts the clearly red and clearly green pixels of `box` in the screenshot at `path`, and
    the mean x of each."""
    x, y, width, height = box
    raw = subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=60).stdout
    regions = {"red": [0, 0], "green": [0, 0]}
    for i in range(0, len(raw) - 2, 3):
        r, g, b = raw[i], raw[i + 1], raw[i + 2]
        if r > 80 and r > 2 * g and r > 2 * b:
            kind = "red"
        elif g > 80 and g > 2 * r and g > 2 * b:
            kind = "green"
        else:
            continue
        regions[kind][0] += 1
        regions[kind][1] += (i // 3) % width
    return {kind: (count, total / count if count else None)
            for kind, (count, total) in regions.items()}


class FileOpens:
    """strace attached to every thread of the running program, logging the files it opens."""

    def __init__(self, pid, log):
        self.log = log
        self.process = subprocess.Popen(
            ["strace", "-f", "-p", str(pid), "-e", "trace=open,openat,openat2", "-o", str(log)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def opened(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)  # strace detaches and lets the program run
            self.process.wait(timeout=30)


class TwoColours:
    """For a test class whose `desktop` and `pointer` show the viewer: reads the red and green
    regions of the view from screenshots."""

    def regions(self, name):
        path = save_screenshot(self.desktop, name)
        return colour_regions(path, self.pointer.rect(".viewport canvas"))

    def assert_two_colours(self, name):
        """The model shows red on the left and green on the right. The compositor may paint the
        window a while after the page is ready, so screenshots are taken until it has."""
        deadline = time.monotonic() + 60
        while True:
            regions = self.regions(name)
            (red, red_x), (green, green_x) = regions["red"], regions["green"]
            if (red > 2000 and green > 2000) or time.monotonic() > deadline:
                break
            time.sleep(1.0)
        self.assertGreater(red, 2000, regions)
        self.assertGreater(green, 2000, regions)
        self.assertLess(red_x, green_x, "red on the left, green on the right")
