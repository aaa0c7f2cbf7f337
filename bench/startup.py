"""Start-up figures of the real program under Xvfb: from process start to the window on the
display, and (with the test-build probe) to the window's first painted frame, the page's first
contentful paint and its load event. Prints the figures; asserts nothing about speed.

  python3 bench/startup.py <viewer executable> [runs] [model]
"""

import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
from harness import Desktop, Viewer, wait_for  # noqa: E402


def one_run(desktop, model):
    viewer = Viewer(desktop, args=[model] if model else [])
    try:
        started = viewer.started_at
        wait_for(lambda: desktop.find_windows("VORN 3D Viewer"), 120, "the window", 0.02)
        figures = {"window on display": (time.monotonic() - started) * 1000}
        time.sleep(2)  # the probe listens before the window is shown; a release has none
        if not (viewer.probe_dir / "probe.sock").exists():
            return figures
        viewer.wait_loaded(120)
        timings = wait_for(lambda: (t := viewer.request("timings"))["loadFinishedMs"] and t, 60,
                           "the load event")
        paint = viewer.eval("""
            const entry = performance.getEntriesByName("first-contentful-paint")[0];
            return entry ? performance.timeOrigin + entry.startTime : null;""")
        figures["first painted frame"] = timings["firstPaintMs"]
        if paint is not None:
            figures["page first contentful paint"] = (
                timings["nowMs"] - (timings["nowEpochMs"] - paint))
        figures["page load event"] = timings["loadFinishedMs"]
        return figures
    finally:
        viewer.close()


def main():
    os.environ["VORN_VIEWER"] = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    model = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    size = os.path.getsize(sys.argv[1])
    print(f"executable: {size} bytes ({size / 1024 / 1024:.1f} MiB)")
    results = {}
    with Desktop("bench") as desktop:
        one_run(desktop, model)  # warms the file cache; not counted
        for _ in range(runs):
            for name, ms in one_run(desktop, model).items():
                results.setdefault(name, []).append(ms)
            time.sleep(1)
    with open("/proc/loadavg") as load:
        print(f"load average at the end: {load.read().split()[0]} on {os.cpu_count()} cores")
    for name, values in results.items():
        print(f"{name:>30}: median {statistics.median(values):7.0f} ms, "
              f"min {min(values):7.0f} ms, max {max(values):7.0f} ms ({len(values)} runs)")


if __name__ == "__main__":
    main()
