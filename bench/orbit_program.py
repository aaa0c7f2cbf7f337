#!/usr/bin/env python3
"""Frame time while a big model is orbited in the real program (WebKitGTK, the machine's GL):
the program, a probe build, opens the 2-million-triangle STL of the model cache
(testkit/program/model_cache.py), the mouse drags across the view for real (xdotool, the left
button held) for a few seconds, and the time between frames is printed twice: between the page's
animation frames during the drag, and between the new pictures of the window that reached the X
screen (bench/screen_watch.c).

  bench/orbit_program.py --program build-bench/src/platform/gtk/vorn-3d-viewer [--seconds 8]
                         [--cache FOLDER] [NAME ...]
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
import model_cache  # noqa: E402
import screen_time  # noqa: E402
import viewer_session  # noqa: E402
from viewer_session import harness  # noqa: E402

WINDOW_NAME = "VORN 3D Viewer"
# One step of the drag: the pointer moves this many pixels every STEP_SECONDS, fast enough that
# every frame has a move to draw.
STEP_PIXELS = 3
STEP_SECONDS = 0.01

RECORD_FRAMES = """
window.__orbitFrames = [];
const tick = (at) => {
  if (!window.__orbitFrames) return;
  window.__orbitFrames.push(at);
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
return true;
"""

TAKE_FRAMES = """
const frames = window.__orbitFrames;
window.__orbitFrames = null;
return frames;
"""

VIEW_CENTRE = """
const box = document.querySelector("canvas").getBoundingClientRect();
return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
"""


def intervals(times):
    return [later - earlier for earlier, later in zip(times, times[1:])]


def summary(gaps):
    if not gaps:
        return "no frames"
    ordered = sorted(gaps)
    slowest = ordered[min(len(ordered) - 1, int(0.9 * len(ordered)))]
    return (f"{len(gaps) + 1:4d} frames, median {statistics.median(gaps):6.0f} ms, "
            f"90th percentile {slowest:6.0f} ms, {1000 / statistics.median(gaps):5.1f} per second")


def drag(desktop, window, centre, seconds):
    """Holds the left button down over the view and moves it back and forth for `seconds`."""
    steps = int(seconds / STEP_SECONDS)
    width = 120 // STEP_PIXELS
    moves = []
    for step in range(steps):
        direction = STEP_PIXELS if (step // width) % 2 == 0 else -STEP_PIXELS
        moves += ["mousemove_relative", "--", str(direction), "0", "sleep", str(STEP_SECONDS)]
    desktop.xdotool("mousemove", "--window", window, centre[0] - 60, centre[1], "mousedown", "1",
                    *moves, "mouseup", "1")


def orbit(desktop, watch_program, path, seconds):
    with harness.Viewer(desktop, [path]) as viewer:
        viewer.wait_loaded()
        viewer_session.wait_shown(viewer, Path(path).name)
        window = viewer.x_window()
        desktop.xdotool("windowfocus", "--sync", window)
        centre = viewer.eval(VIEW_CENTRE)
        watch = screen_time.Watch(watch_program, desktop, WINDOW_NAME,
                                  desktop.folder / "orbit.pictures", new=False)
        try:
            watch.wait_still(screen_time.STILL_SECONDS, 30)
            viewer.eval(RECORD_FRAMES)
            started_ms = time.time() * 1000
            drag(desktop, window, centre, seconds)
            ended_ms = time.time() * 1000
            frames = viewer.eval(TAKE_FRAMES)
        finally:
            watch.stop()
        # The window's pictures that came while the drag went on, the first one after its start.
        shown = [at for at in watch.times if started_ms <= at <= ended_ms]
        return intervals(frames[1:]), intervals(shown)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--cache", default=str(Path.home() / ".cache" / "vorn-bench"))
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("names", nargs="*", default=["stl-100mb"])
    args = parser.parse_args()
    viewer_session.use_program(args.program)
    paths = model_cache.ensure(args.cache, args.names, log=lambda text: print(text, file=sys.stderr))
    rows = []
    with harness.Desktop("bench-orbit") as desktop:
        watch_program = screen_time.build(desktop.folder / "watch")
        for name, path in paths.items():
            rows.append((name, *orbit(desktop, watch_program, path, args.seconds)))
    with open("/proc/loadavg") as load:
        print(f"Frame time while orbiting, {args.seconds:.0f} s of dragging in the real program "
              f"(load average {load.read().split()[0]} on {os.cpu_count()} cores)")
    for name, page, screen in rows:
        print(f"{name:10}  page's frames:      {summary(page)}")
        print(f"{'':10}  window's pictures:  {summary(screen)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
