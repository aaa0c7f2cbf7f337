#!/usr/bin/env python3
"""The whole open of a model file in the real program, beside f3d: for each benchmark file, a cold
start of the viewer with the file as its argument until the model is drawn, and f3d rendering the
same file to a 1200x800 image, taking turns on the same X server; the median of the runs, the
ratio, the peak memory of each, and where the viewer's time went, read from the page's own
performance marks.

  bench/open.py [--program EXE] [--runs 3] [--cache FOLDER] [NAME ...]

Without --program it builds a release-optimised program with the test probe into build-bench/
(the probe is how the marks are read; it adds a socket and nothing else). The model files are
made by bench/model_files.py into the cache folder (default ~/.cache/vorn-bench).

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
sys.path.insert(0, str(ROOT / "host" / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

import model_files  # noqa: E402
import process_tree  # noqa: E402
import webkit_floor  # noqa: E402
from harness import Desktop  # noqa: E402

# The row beside which the WebKitGTK floor program runs: the smallest file, all start-up.
FLOOR_BESIDE = "cube-stl"

# The rows, in order, and what each is measured against: f3d on the same file, or our own open
# of another file (the 3MF against an STL of the same triangle count, which f3d 1.3 cannot open).
ROWS = [
    ("cube-stl", "f3d"),
    ("stl-25mb", "f3d"),
    ("stl-100mb", "f3d"),
    ("glb-36mb", "f3d"),
    ("obj-18mb", "f3d"),
    ("3mf-200", "stl-1m"),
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
]
TIMEOUT = 180.0
FLOOR_STAGES = [(label, key) for label, key in STAGES
                if key in ("window", "page", "first-paint", "model-drawn")]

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


def open_in_viewer(desktop, program, path, run_folder):
    """One cold start with `path`: seconds to the model drawn, peak PSS, stage times in ms."""
    run_folder.mkdir(parents=True, exist_ok=True)
    env = desktop.env(VORN_TEST_PROBE_DIR=str(run_folder))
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
        time.sleep(0.3)  # the memory of the frames right after the first one counts as well
        peak = memory.stop()
    finally:
        memory.stop()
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
    seconds = stages["model-drawn"] / 1000.0
    return seconds, peak, stages


def stage_at(stages, at):
    """The stage under way at `at`, as "from -> to" between the page's own marks."""
    marks = [(stages[key], label) for label, key in STAGES[2:] if key in stages]
    marks.sort()
    before = [label for mark, label in marks if mark <= at]
    after = [label for mark, label in marks if mark > at]
    return f"{before[-1] if before else 'start'} -> {after[0] if after else 'drawn'}"


def open_in_f3d(desktop, path, folder):
    """f3d rendering `path` to a 1200x800 image: seconds, peak resident bytes."""
    f3d = shutil.which("f3d")
    output = folder / "f3d.png"
    output.unlink(missing_ok=True)
    started = time.perf_counter()
    process = subprocess.Popen([f3d, "--resolution=1200,800", f"--output={output}", str(path)],
                               env=desktop.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or not output.exists():
        raise RuntimeError(f"f3d failed on {path.name} (exit {process.returncode})")
    return seconds, usage.ru_maxrss * 1024


def median(values):
    return statistics.median(values) if values else float("nan")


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
    needed = list(dict.fromkeys(name for row in rows for name in row if name != "f3d"))
    paths = model_files.ensure(args.cache, needed, log=lambda text: print(text, file=sys.stderr))

    floor_program = webkit_floor.build(args.cache) if FLOOR_BESIDE in needed else None
    floors = []

    ours = {name: [] for name in needed}
    theirs = {name: [] for name, reference in rows if reference == "f3d"}
    with Desktop("bench-open") as desktop:
        # One open of each kind first, not counted: the file cache and the shader cache are warm
        # for both programs alike afterwards.
        warm = next(iter(theirs), None)
        open_in_viewer(desktop, program, paths[warm or needed[0]], desktop.folder / "warm")
        if warm:
            open_in_f3d(desktop, paths[warm], desktop.folder)
        if floor_program:
            webkit_floor.run(desktop, floor_program)
        for run in range(args.runs):
            for name in needed:
                print(f"run {run + 1}/{args.runs}: {name}", file=sys.stderr)
                # A run that fails is reported and left out; the other runs still count.
                try:
                    ours[name].append(open_in_viewer(desktop, program, paths[name],
                                                     desktop.folder / f"run-{run}-{name}"))
                    seconds, peak, stages = ours[name][-1]
                    print(f"  ours {seconds:.2f} s, peak {peak / 1e6:.0f} MB, longest stall "
                          f"{stages['stall']:.0f} ms ({stages.get('stall-in', '-')}), longest "
                          f"inside the parse {stages['stall-parse']:.0f} ms", file=sys.stderr)
                except RuntimeError as failure:
                    print(f"  failed, left out: {failure}", file=sys.stderr)
                if name in theirs:
                    try:
                        theirs[name].append(open_in_f3d(desktop, paths[name], desktop.folder))
                        seconds, peak = theirs[name][-1]
                        print(f"  f3d {seconds:.2f} s, peak {peak / 1e6:.0f} MB", file=sys.stderr)
                    except RuntimeError as failure:
                        print(f"  f3d failed, left out: {failure}", file=sys.stderr)
                if name == FLOOR_BESIDE and floor_program:
                    try:
                        floors.append(webkit_floor.run(desktop, floor_program))
                        print(f"  WebKitGTK floor {floors[-1]['model-drawn'] / 1000:.2f} s",
                              file=sys.stderr)
                    except (RuntimeError, subprocess.TimeoutExpired) as failure:
                        print(f"  WebKitGTK floor failed, left out: {failure}", file=sys.stderr)

    with open("/proc/loadavg") as load:
        print(f"\nopen of a model file, cold start until drawn, median of {args.runs} "
              f"(load average {load.read().split()[0]} on {os.cpu_count()} cores)\n")
    print("| file | ours | reference | ratio | our peak PSS | reference peak | memory ratio |")
    print("|---|---|---|---|---|---|---|")
    for name, reference in rows:
        seconds = median([r[0] for r in ours[name]])
        peak = median([r[1] for r in ours[name]])
        if reference == "f3d":
            ref_label = "f3d"
            ref_seconds = median([r[0] for r in theirs[name]])
            ref_peak = median([r[1] for r in theirs[name]])
        else:
            ref_label = f"ours, {model_files.BY_NAME[reference].label}"
            ref_seconds = median([r[0] for r in ours[reference]])
            ref_peak = median([r[1] for r in ours[reference]])
        print(f"| {model_files.BY_NAME[name].label} | {seconds:.2f} s | {ref_seconds:.2f} s "
              f"({ref_label}) | {seconds / ref_seconds:.2f}x | {peak / 1e6:.0f} MB | "
              f"{ref_peak / 1e6:.0f} MB | {peak / ref_peak:.2f}x |")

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
