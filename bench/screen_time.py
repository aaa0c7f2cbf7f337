"""When a program's picture reached the X screen: bench/screen_watch.c (compiled here with
pkg-config) records each new picture of a window with the time it was seen, and `drawn_at` finds
the first picture that shows what the window finally shows. The same watch and the same rule time
the viewer, the WebKitGTK floor program and f3d, so their figures stand side by side.

The rule: the last picture that differs from the final one in more than FAR_SHARE of its pixels
is the window before the drawing; the pixels in which it differs are what the drawing put on the
screen, and the drawing is on the screen with the first picture after it in which nearly all of
them (SHARE) are as they finally are. Text that changes late (a status line) is a few pixels
beside the model's many, and a new window that first shows what was under it is passed over."""

import hashlib
import signal
import subprocess
import threading
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().with_name("screen_watch.c")
# Two colours are the same when their channels differ by this much in all.
TOLERANCE = 24
SHARE = 0.95
FAR_SHARE = 0.02
# Every how many of the recorded pixels the comparison looks at.
SAMPLE = 4
# How long a window's picture must stay the same, once the program has drawn, before the open
# counts as finished.
STILL_SECONDS = 0.5


def build(folder):
    """Compiles the program into `folder`, named after its source's digest, so that a build of
    another version of the source never stands in for this one's."""
    folder.mkdir(parents=True, exist_ok=True)
    digest = hashlib.sha256(SOURCE.read_bytes()).hexdigest()[:12]
    program = folder / f"screen-watch-{digest}"
    if program.exists():
        return program
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "x11"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(program), str(SOURCE), *flags], check=True)
    return program


class Watch:
    """Records the pictures of the window named `name` on `desktop` from now until stop(); with
    `new`, of a window that was not there yet (the window of a program about to start)."""

    def __init__(self, program, desktop, name, output, new=True):
        self.output = Path(output)
        self.output.unlink(missing_ok=True)
        self.times = []  # the epoch ms of each new picture, as the watch tells them
        self.last_change = None  # time.monotonic() of the latest new picture
        command = [str(program), *(["--new"] if new else []), name, str(self.output)]
        self.process = subprocess.Popen(command, env=desktop.env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self._ready = threading.Event()
        self._reader = threading.Thread(target=self._follow, daemon=True)
        self._reader.start()
        if new and not self._ready.wait(60):
            raise RuntimeError(f"the watch of {name!r} did not start")

    def _follow(self):
        for line in self.process.stdout:
            if line.strip() == "ready":
                self._ready.set()
                continue
            self.times.append(float(line))
            self.last_change = time.monotonic()
        self._ready.set()

    def wait_still(self, seconds, timeout, after_ms=0.0):
        """Waits until the window has shown a picture (one seen at `after_ms`, epoch ms, or
        later: the program's own word that it drew comes before its picture reaches the screen)
        and then none new for `seconds`; False when `timeout` passed first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = self.times and self.times[-1] >= after_ms
            if shown and time.monotonic() - self.last_change >= seconds:
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        """The pictures recorded: a list of (epoch ms, width, height, RGB bytes)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)
        self._reader.join(5)
        return read_pictures(self.output) if self.output.exists() else []


def read_pictures(path):
    pictures = []
    with open(path, "rb") as data:
        while line := data.readline():
            at, width, height = line.split()
            width, height = int(width), int(height)
            pictures.append((float(at), width, height, data.read(width * height * 3)))
    return pictures


def _close(a, b, at):
    return abs(a[at] - b[at]) + abs(a[at + 1] - b[at + 1]) + abs(a[at + 2] - b[at + 2]) <= TOLERANCE


def _differing(picture, final, pixels):
    if picture[1:3] != final[1:3]:
        return list(pixels)
    return [at for at in pixels if not _close(picture[3], final[3], at)]


def drawn_at(pictures):
    """The epoch ms of the first picture that shows what the last one shows, after the last
    picture that did not (see the rule above); None when there are no pictures."""
    if not pictures:
        return None
    final = pictures[-1]
    pixels = range(0, len(final[3]) - 2, 3 * SAMPLE)
    before, changed = None, []
    for index in range(len(pictures) - 1, -1, -1):
        differing = _differing(pictures[index], final, pixels)
        if len(differing) > FAR_SHARE * len(pixels):
            before, changed = index, differing
            break
    if before is None:
        return pictures[0][0]
    for at_ms, width, height, rgb in pictures[before + 1:]:
        if (width, height) != final[1:3]:
            continue
        same = sum(1 for at in changed if _close(rgb, final[3], at))
        if same >= SHARE * len(changed):
            return at_ms
    return final[0]
