"""The start-up floor of a WebKitGTK 6.0 program: bench/webkit_floor.c, compiled here with
pkg-config, opens a 1200x800 window whose page draws one WebGL frame. Its stages are timed as the
viewer's are, from the moment the benchmark starts the process, so the two can stand side by side:
what the floor takes is WebKitGTK's own start-up, what the viewer takes beyond it is ours."""

import hashlib
import json
import subprocess
import threading
import time
from pathlib import Path

import screen_time

SOURCE = Path(__file__).resolve().with_name("webkit_floor.c")
TIMEOUT = 120.0


def build(folder):
    """Compiles the program into `folder`, named after its source's digest, so that a build of
    another version of the source never stands in for this one's."""
    folder.mkdir(parents=True, exist_ok=True)
    digest = hashlib.sha256(SOURCE.read_bytes()).hexdigest()[:12]
    program = folder / f"webkit-floor-{digest}"
    if program.exists():
        return program
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkitgtk-6.0"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(program), str(SOURCE), *flags], check=True)
    return program


def run(desktop, program, watch_program, folder):
    """One cold start of the floor program: its stages in ms from process start, "on-screen" the
    moment its frame reached the screen (see screen_time.py)."""
    watch = screen_time.Watch(watch_program, desktop, "WebKitGTK floor", folder / "floor.pictures")
    started_epoch_ms = time.time() * 1000
    # A session of its own, which the desktop's stop() ends with everything it started.
    process = subprocess.Popen([str(program), "--stay"], env=desktop.env(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
    try:
        line = _read_line(process, TIMEOUT)
        # Its frame is drawn; the screen shows it a little later.
        if line:
            drawn = json.loads(line)["page_marks"]["drawn"]
            watch.wait_still(screen_time.STILL_SECONDS, TIMEOUT, after_ms=drawn)
    finally:
        pictures = watch.stop()
        desktop.stop(process)
    if not line:
        raise RuntimeError(f"the WebKitGTK floor program failed: {process.stderr.read()[-400:]}")
    times = json.loads(line)
    page = times["page_marks"]
    if not page["linked"]:
        raise RuntimeError("the WebKitGTK floor program's shaders did not link")
    stages = {
        "window": times["window"],
        "page": times["page"],
        "first-paint": page["paint"],
        "model-drawn": page["drawn"],
    }
    on_screen = screen_time.drawn_at(pictures)
    if on_screen is not None:
        stages["on-screen"] = on_screen
    return {key: at - started_epoch_ms for key, at in stages.items() if at}


def _read_line(process, timeout):
    """The program's first line of output, or "" when it ends or `timeout` passes first."""
    deadline = time.monotonic() + timeout
    line = []

    def read():
        line.append(process.stdout.readline())

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(max(0.0, deadline - time.monotonic()))
    return line[0] if line else ""
