#!/usr/bin/env python3
"""The whole open of a model file in the real program, beside f3d: for each benchmark file, a cold
start of the viewer with the file as its argument until the model is drawn, and f3d showing the
same file in a 1200x800 window, taking turns on the same X server; the median of the runs, the
ratio, the peak memory of each, and where the viewer's time went, read from the page's own
performance marks. "Drawn" is timed twice for the viewer: by the page's mark of its first frame
with the model, and by the model's pixels reaching the window on the X screen (bench/screen_time.py
watches the window's pictures); f3d and the floor below are timed on the screen the same way, and
the ratios are of the screen's figures. A warm row follows: each file opened by a second launch in
a window already running, until its pixels are on the screen, beside f3d's cold open.

  bench/open.py [--program EXE] [--runs 3] [--cache FOLDER] [NAME ...]

Without --program it builds a release-optimised program with the test probe into build-bench/
(the probe is how the marks are read; it adds a socket and nothing else). The model files are
made by testkit/program/model_cache.py into the cache folder (default ~/.cache/vorn-bench).

Beside the cube, each run also starts bench/webkit_floor.c (compiled into the cache folder): the
least a WebKitGTK 6.0 program does to draw one WebGL frame in a 1200x800 window, timed the same
way. It shows how much of the cube's time is WebKitGTK's own start-up and how much is ours.

Memory: the viewer's is the proportional set size (PSS) summed over the program and every web
process it started, sampled every 50 ms; f3d's is its peak resident size from the kernel.
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "testkit" / "program"))

import model_cache  # noqa: E402
import process_tree  # noqa: E402
import screen_time  # noqa: E402
import webkit_floor  # noqa: E402
from harness import Desktop  # noqa: E402

# The row beside which the WebKitGTK floor program runs: the smallest file, all start-up.
FLOOR_BESIDE = "cube-stl"

# The rows, in order, and what each is measured against: f3d on the same file, f3d on another
# file ("f3d:<row>": the Draco GLB against f3d's open of the same sheet uncompressed, since f3d 1.3
# fails on Draco), or our own open of another file (the 3MF against an STL of the same triangle
# count, and the STEP assembly against an STL of about its size: f3d 1.3 opens neither).
# bench/cad_open.py sets the STEP beside Debian's native OpenCASCADE.
ROWS = [
    ("cube-stl", "f3d"),
    ("stl-25mb", "f3d"),
    ("stl-100mb", "f3d"),
    ("glb-36mb", "f3d"),
    ("glb-draco-2m", "f3d:glb-36mb"),
    ("obj-18mb", "f3d"),
    ("ply-cloud-5m", "f3d"),
    ("3mf-200", "stl-1m"),
    ("step-20mb", "stl-25mb"),
]
STAGES = [
    ("window shown", "window"),
    ("page loaded", "page"),
    ("first contentful paint", "first-paint"),
    ("launch model asked", "launch-asked"),
    ("answer in the page", "answer"),
    ("bytes decoded", "decoded"),
    ("parsed", "parsed"),
    ("stats shown", "stats-shown"),
    ("first frame drawn", "model-drawn"),
    ("model's pixels on the screen", "on-screen"),
]
WINDOW_NAME = "VORN 3D Viewer"
F3D_WINDOW_NAME = "F3D"
# f3d says nothing when it has drawn: its picture must stay the same this long.
F3D_STILL_SECONDS = 1.5
# The STEP row reads for minutes through OpenCASCADE's WebAssembly build.
TIMEOUT = 600.0
FLOOR_STAGES = [(label, key) for label, key in STAGES
                if key in ("window", "page", "first-paint", "model-drawn", "on-screen")]

# The page's marks of a load that ran from a second launch: done once it has drawn the model.
READ_WARM_MARKS = r"""
const at = (name) => performance.getEntriesByName("vorn:" + name)[0]?.startTime ?? null;
return {
  origin: performance.timeOrigin,
  asked: at("path-asked"),
  drawn: at("model-drawn"),
};
"""

READ_MARKS = r"""
const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("vorn:"));
if (!marks.some((m) => m.name === "vorn:model-drawn")) {
  const status = document.querySelector(".status-line")?.textContent ?? "";
  return { done: false, status };
}
const paint = performance.getEntriesByName("first-contentful-paint")[0];
return {
  done: true,
  origin: performance.timeOrigin,
  marks: marks.map((m) => [m.name.slice(5), m.startTime]),
  paint: paint ? paint.startTime : null,
};
"""


class Probe:
    """A client of the probe socket of a test build: one JSON request a line, one answer."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self.sock.connect(str(path))
        except OSError:
            self.sock.close()
            raise
        self.stream = self.sock.makefile("rw", encoding="utf-8")

    def request(self, op, **fields):
        self.stream.write(json.dumps({"op": op, **fields}) + "\n")
        self.stream.flush()
        line = self.stream.readline()
        if not line:
            raise OSError("the probe closed")
        answer = json.loads(line)
        if not answer["ok"]:
            raise ValueError(answer["error"])
        return answer["value"]

    def eval(self, body):
        return self.request("eval", body=body)

    def close(self):
        self.stream.close()
        self.sock.close()


def build_program():
    folder = ROOT / "build-bench"
    print(f"building the release program with the probe into {folder} ...", file=sys.stderr)
    env = dict(os.environ, VORN_BUILD_DIR=str(folder))
    subprocess.run(
        ["nice", str(ROOT / "scripts" / "build.sh"), "-DVORN_TEST_PROBE=ON", "-DVORN_BUILD_TESTS=OFF"],
        check=True, env=env, stdout=subprocess.DEVNULL)
    return folder / "src" / "platform" / "gtk" / "vorn-3d-viewer"


class PeakMemory:
    """Samples the summed PSS of a process tree on a thread until stopped; keeps the highest."""

    def __init__(self, pid, interval=0.05):
        self.pid, self.interval, self.peak = pid, interval, 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            pss_mb, _ = process_tree.memory_mb(process_tree.tree(self.pid))
            self.peak = max(self.peak, int(pss_mb * 1024 * 1024))
            self._stop.wait(self.interval)

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peak


def open_in_viewer(desktop, program, watch_program, path, run_folder):
    """One cold start with `path`: seconds to the model drawn, peak PSS, stage times in ms."""
    run_folder.mkdir(parents=True, exist_ok=True)
    env = desktop.env(VORN_TEST_PROBE_DIR=str(run_folder))
    watch = screen_time.Watch(watch_program, desktop, WINDOW_NAME, run_folder / "pictures")
    started_epoch_ms = time.time() * 1000
    started = time.perf_counter()
    process = subprocess.Popen([str(program), str(path)], env=env, cwd=run_folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               start_new_session=True)
    memory = PeakMemory(process.pid)
    probe = None
    try:
        socket_path = run_folder / "probe.sock"
        deadline = time.monotonic() + TIMEOUT
        result = None
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError(f"the viewer ended early: {process.stderr.read().decode()[-400:]}")
            try:
                if probe is None and socket_path.exists():
                    probe = Probe(socket_path)
                if probe is not None:
                    result = probe.eval(READ_MARKS)
                    if result and result["done"]:
                        break
            except (OSError, ValueError, AssertionError):
                if probe is not None:
                    probe.close()
                probe = None
            time.sleep(0.05)
        else:
            status = (result or {}).get("status", "")
            raise RuntimeError(f"{path.name}: the model was not drawn in {TIMEOUT:.0f} s ({status!r})")
        timings = probe.request("timings")
        # The memory of the frames right after the first one counts as well, and the picture
        # with the model reaches the screen.
        time.sleep(0.3)
        drawn_epoch_ms = result["origin"] + dict(result["marks"])["model-drawn"]
        watch.wait_still(screen_time.STILL_SECONDS, TIMEOUT, after_ms=drawn_epoch_ms)
        peak = memory.stop()
    finally:
        memory.stop()
        pictures = watch.stop()
        if probe is not None:
            probe.close()
        desktop.stop(process)
    # The host's figures count from the kernel's start time of the process; the page's from its
    # time origin. Both are turned into milliseconds since the benchmark started the process.
    host_start_epoch = timings["nowEpochMs"] - timings["nowMs"]
    stages = {
        "window": timings["firstPaintMs"] + host_start_epoch - started_epoch_ms,
        "page": timings["loadFinishedMs"] + host_start_epoch - started_epoch_ms,
    }
    if result["paint"] is not None:
        stages["first-paint"] = result["origin"] + result["paint"] - started_epoch_ms
    frames = []
    for name, at in result["marks"]:
        at_ms = result["origin"] + at - started_epoch_ms
        if name == "frame":
            frames.append(at_ms)
        else:
            stages[name] = at_ms
    draw_start = stages["draw-start"]
    # The page's frames during the load, up to the one that draws the model: the longest gap is
    # the longest time the page could not draw; that last frame's own time is the GPU upload.
    points = sorted(at for at in frames if stages["launch-asked"] <= at <= draw_start) + [draw_start]
    gaps = [(b - a, a, b) for a, b in zip(points, points[1:])]
    stages["stall"] = max((gap for gap, _, _ in gaps), default=0.0)
    # Where the longest gap began, and the longest time without a frame inside the parse (the
    # page's own parse, or its wait for the parse worker): the part of each gap that lies between
    # the bytes decoded and the model parsed.
    if gaps:
        _, began, _ = max(gaps)
        stages["stall-in"] = stage_at(stages, began)
    stages["stall-parse"] = max((min(b, stages["parsed"]) - max(a, stages["decoded"])
                                 for _, a, b in gaps), default=0.0)
    stages["stall-parse"] = max(stages["stall-parse"], 0.0)
    stages["upload"] = stages["model-drawn"] - draw_start
    on_screen = screen_time.drawn_at(pictures)
    if on_screen is not None:
        stages["on-screen"] = on_screen - started_epoch_ms
    seconds = stages["model-drawn"] / 1000.0
    return seconds, peak, stages


def stage_at(stages, at):
    """The stage under way at `at`, as "from -> to" between the page's own marks."""
    marks = [(stages[key], label) for label, key in STAGES[2:] if key in stages]
    marks.sort()
    before = [label for mark, label in marks if mark <= at]
    after = [label for mark, label in marks if mark > at]
    return f"{before[-1] if before else 'start'} -> {after[0] if after else 'drawn'}"


def open_in_f3d(desktop, watch_program, path, folder):
    """f3d showing `path` in a 1200x800 window until its picture is on the screen and at rest:
    seconds to the model's pixels on the screen, peak resident bytes."""
    f3d = shutil.which("f3d")
    watch = screen_time.Watch(watch_program, desktop, F3D_WINDOW_NAME, folder / "f3d.pictures")
    started_epoch_ms = time.time() * 1000
    process = subprocess.Popen([f3d, "--resolution=1200,800", str(path)], env=desktop.env(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # f3d reads the file before its window shows; the picture then settles.
        still = watch.wait_still(F3D_STILL_SECONDS, TIMEOUT)
    finally:
        pictures = watch.stop()
        if process.poll() is None:
            process.terminate()
        _, status, usage = os.wait4(process.pid, 0)
    on_screen = screen_time.drawn_at(pictures)
    if not still or on_screen is None:
        raise RuntimeError(f"f3d did not show {path.name}")
    return (on_screen - started_epoch_ms) / 1000.0, usage.ru_maxrss * 1024


def open_warm(desktop, viewer, watch_program, path, folder):
    """`path` opened by a second launch in the running `viewer` until its pixels are on the
    screen: seconds from the second launch's start to the page's first frame with the model and
    to the model on the screen."""
    watch = screen_time.Watch(watch_program, desktop, WINDOW_NAME, folder / "warm.pictures",
                              new=False)
    try:
        watch.wait_still(screen_time.STILL_SECONDS, 10)
        started_epoch_ms = time.time() * 1000
        launch = subprocess.run([str(viewer.program), str(path)], env=desktop.env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=TIMEOUT)
        if launch.returncode != 0:
            raise RuntimeError(f"the second launch with {path.name} ended with {launch.returncode}")
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            marks = viewer.eval(READ_WARM_MARKS)
            if marks["drawn"] is not None and marks["asked"] is not None:
                asked_epoch = marks["origin"] + marks["asked"]
                if asked_epoch >= started_epoch_ms:
                    break
            time.sleep(0.05)
        else:
            raise RuntimeError(f"{path.name} was not drawn after a second launch")
        watch.wait_still(screen_time.STILL_SECONDS, TIMEOUT,
                         after_ms=marks["origin"] + marks["drawn"])
    finally:
        pictures = watch.stop()
    drawn = (marks["origin"] + marks["drawn"] - started_epoch_ms) / 1000.0
    on_screen = screen_time.drawn_at(pictures)
    if on_screen is not None and on_screen < started_epoch_ms:
        # The window looked the same before: nothing tells when the new model arrived.
        raise RuntimeError(f"the window showed no change while {path.name} opened")
    screen = (on_screen - started_epoch_ms) / 1000.0 if on_screen is not None else float("nan")
    return drawn, screen


class RunningViewer:
    """The viewer started without a file and read through its probe, for the warm row."""

    def __init__(self, desktop, program, folder):
        folder.mkdir(parents=True, exist_ok=True)
        self.program, self.desktop = program, desktop
        self.process = subprocess.Popen([str(program)], env=desktop.env(
            VORN_TEST_PROBE_DIR=str(folder)), cwd=folder, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.probe = None
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline and self.probe is None:
            try:
                probe = Probe(folder / "probe.sock")
                if probe.eval("return document.readyState === 'complete' && !!window.__vornBridge;"):
                    self.probe = probe
                else:
                    probe.close()
            except (OSError, ValueError):
                time.sleep(0.1)
        if self.probe is None:
            self.close()
            raise RuntimeError("the running viewer did not come up")

    def eval(self, body):
        return self.probe.eval(body)

    def close(self):
        if self.probe is not None:
            self.probe.close()
        self.desktop.stop(self.process)


def median(values):
    return statistics.median(values) if values else float("nan")


def f3d_file(name, reference):
    """The row whose file f3d opens beside row `name`, or None when the reference is our own."""
    if reference == "f3d":
        return name
    return reference.removeprefix("f3d:") if reference.startswith("f3d:") else None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", type=Path, help="a probe build of vorn-3d-viewer")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cache", type=Path, default=Path.home() / ".cache" / "vorn-bench")
    parser.add_argument("names", nargs="*", help="rows to run (default: all)")
    args = parser.parse_args()
    if shutil.which("f3d") is None:
        parser.error("f3d is not installed (scripts/deps.sh installs it)")
    rows = [row for row in ROWS if not args.names or row[0] in args.names]
    program = (args.program or build_program()).resolve()
    # Our own opens: every row's file and the files of our own references.
    needed = list(dict.fromkeys(item for row in rows for item in row
                                if not item.startswith("f3d")))
    theirs_file = {name: f3d_file(name, reference) for name, reference in rows
                   if f3d_file(name, reference)}
    paths = model_cache.ensure(args.cache, list(dict.fromkeys(needed + list(theirs_file.values()))),
                               log=lambda text: print(text, file=sys.stderr))

    floor_program = webkit_floor.build(args.cache) if FLOOR_BESIDE in needed else None
    watch_program = screen_time.build(args.cache)
    floors = []
    warm_rows = [name for name, reference in rows if reference == "f3d"]
    warm = {name: [] for name in warm_rows}

    ours = {name: [] for name in needed}
    theirs = {name: [] for name in theirs_file}
    with Desktop("bench-open") as desktop:
        # One open of each kind first, not counted: the file cache and the shader cache are warm
        # for both programs alike afterwards.
        first = next(iter(theirs), None)
        open_in_viewer(desktop, program, watch_program, paths[first or needed[0]],
                       desktop.folder / "warm-up")
        if first:
            open_in_f3d(desktop, watch_program, paths[theirs_file[first]], desktop.folder)
        if floor_program:
            webkit_floor.run(desktop, floor_program, watch_program, desktop.folder)
        for run in range(args.runs):
            for name in needed:
                print(f"run {run + 1}/{args.runs}: {name}", file=sys.stderr)
                # A run that fails is reported and left out; the other runs still count.
                try:
                    ours[name].append(open_in_viewer(desktop, program, watch_program, paths[name],
                                                     desktop.folder / f"run-{run}-{name}"))
                    seconds, peak, stages = ours[name][-1]
                    print(f"  ours {seconds:.2f} s (on the screen "
                          f"{stages.get('on-screen', float('nan')) / 1000:.2f} s), "
                          f"peak {peak / 1e6:.0f} MB, longest stall "
                          f"{stages['stall']:.0f} ms ({stages.get('stall-in', '-')}), longest "
                          f"inside the parse {stages['stall-parse']:.0f} ms", file=sys.stderr)
                except RuntimeError as failure:
                    print(f"  failed, left out: {failure}", file=sys.stderr)
                if name in theirs:
                    try:
                        theirs[name].append(open_in_f3d(desktop, watch_program,
                                                        paths[theirs_file[name]], desktop.folder))
                        seconds, peak = theirs[name][-1]
                        print(f"  f3d on the screen {seconds:.2f} s, peak {peak / 1e6:.0f} MB",
                              file=sys.stderr)
                    except RuntimeError as failure:
                        print(f"  f3d failed, left out: {failure}", file=sys.stderr)
                if name == FLOOR_BESIDE and floor_program:
                    try:
                        floors.append(webkit_floor.run(desktop, floor_program, watch_program,
                                                       desktop.folder))
                        print(f"  WebKitGTK floor {floors[-1]['model-drawn'] / 1000:.2f} s "
                              f"(on the screen "
                              f"{floors[-1].get('on-screen', float('nan')) / 1000:.2f} s)",
                              file=sys.stderr)
                    except (RuntimeError, subprocess.TimeoutExpired) as failure:
                        print(f"  WebKitGTK floor failed, left out: {failure}", file=sys.stderr)

        # The warm row: one running window, each file opened in it by a second launch in turn.
        for run in range(args.runs):
            try:
                viewer = RunningViewer(desktop, program, desktop.folder / f"warm-{run}")
            except RuntimeError as failure:
                print(f"warm run {run + 1}: {failure}", file=sys.stderr)
                continue
            try:
                for index, name in enumerate(warm_rows):
                    print(f"warm run {run + 1}/{args.runs}: {name}", file=sys.stderr)
                    try:
                        if index > 1:
                            # The sheets look alike: the cube (the first row) between them makes
                            # each one's arrival a change of the window's picture.
                            open_warm(desktop, viewer, watch_program, paths[warm_rows[0]],
                                      desktop.folder)
                        warm[name].append(open_warm(desktop, viewer, watch_program, paths[name],
                                                    desktop.folder))
                        print(f"  drawn {warm[name][-1][0]:.2f} s, on the screen "
                              f"{warm[name][-1][1]:.2f} s", file=sys.stderr)
                    except (RuntimeError, ValueError, OSError) as failure:
                        print(f"  failed, left out: {failure}", file=sys.stderr)
            finally:
                viewer.close()

    with open("/proc/loadavg") as load:
        print(f"\nopen of a model file, cold start until drawn, median of {args.runs} "
              f"(load average {load.read().split()[0]} on {os.cpu_count()} cores); ours drawn: "
              "the page's first frame with the model; on the screen: its pixels in the window, "
              "timed for both programs alike; the ratios are of the screen's figures\n")
    print("| file | ours drawn | ours on the screen | reference on the screen | ratio | "
          "our peak PSS | reference peak | memory ratio |")
    print("|---|---|---|---|---|---|---|---|")
    for name, reference in rows:
        seconds = median([r[0] for r in ours[name]])
        screen = median([r[2]["on-screen"] / 1000 for r in ours[name] if "on-screen" in r[2]])
        peak = median([r[1] for r in ours[name]])
        if name in theirs_file:
            ref_label = ("f3d" if reference == "f3d" else
                         f"f3d, {model_cache.BY_NAME[theirs_file[name]].label}")
            ref_seconds = median([r[0] for r in theirs[name]])
            ref_peak = median([r[1] for r in theirs[name]])
        else:
            ref_label = f"ours, {model_cache.BY_NAME[reference].label}"
            ref_seconds = median([r[2]["on-screen"] / 1000 for r in ours[reference]
                                  if "on-screen" in r[2]])
            ref_peak = median([r[1] for r in ours[reference]])
        print(f"| {model_cache.BY_NAME[name].label} | {seconds:.2f} s | {screen:.2f} s | "
              f"{ref_seconds:.2f} s ({ref_label}) | {screen / ref_seconds:.2f}x | "
              f"{peak / 1e6:.0f} MB | {ref_peak / 1e6:.0f} MB | {peak / ref_peak:.2f}x |")
    if any(warm.values()):
        print(f"\nwarm open: the file opened by a second launch in the running window, from the "
              f"second launch's start (median of {args.runs}), beside f3d's cold open\n")
        print("| file | ours drawn | ours on the screen | f3d cold, on the screen | ratio |")
        print("|---|---|---|---|---|")
        for name in warm_rows:
            drawn = median([r[0] for r in warm[name]])
            screen = median([r[1] for r in warm[name]])
            ref_seconds = median([r[0] for r in theirs[name]])
            print(f"| {model_cache.BY_NAME[name].label} | {drawn:.2f} s | {screen:.2f} s | "
                  f"{ref_seconds:.2f} s | {screen / ref_seconds:.2f}x |")

    print(f"\nstages inside the viewer, ms from process start (median of {args.runs}); stall: the "
          "longest gap between the page's frames during the load; upload: the first frame "
          "with the model\n")
    names = [name for name, _ in rows] + [n for n in needed if n not in dict(rows)]
    print("| stage | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    for label, key in STAGES + [("longest stall", "stall"),
                                ("longest stall inside the parse", "stall-parse"),
                                ("first frame (upload)", "upload")]:
        cells = []
        for name in names:
            values = [r[2][key] for r in ours[name] if key in r[2]]
            cells.append(f"{median(values):.0f}" if values else "-")
        print(f"| {label} | " + " | ".join(cells) + " |")
    if floors:
        print_floor(floors, ours[FLOOR_BESIDE], theirs.get(FLOOR_BESIDE, []), args.runs)
    return 0


def print_floor(floors, ours, theirs, runs):
    """The cube's stages beside the WebKitGTK floor program's, and f3d's whole time."""
    print(f"\nstart-up floor: a minimal WebKitGTK 6.0 program drawing one WebGL frame in a "
          f"1200x800 window, beside our open of the cube, ms from process start (median of "
          f"{runs}); f3d on the cube: {median([r[0] for r in theirs]) * 1000:.0f} ms\n")
    print("| stage | WebKitGTK floor | ours, cube | ours beyond the floor |")
    print("|---|---|---|---|")
    for label, key in FLOOR_STAGES:
        floor = median([r[key] for r in floors if key in r])
        cube = median([r[2][key] for r in ours if key in r[2]])
        print(f"| {label} | {floor:.0f} | {cube:.0f} | {cube - floor:+.0f} |")


if __name__ == "__main__":
    sys.exit(main())
