#!/usr/bin/env python3
"""CPU used at rest: the program (its host and every web process it started) showing a file and
left alone, beside f3d with the same file open in its window on the same X server. Each is
measured once the work after its load has settled (a second under 5% of a core; at most 60 s
after our screen shows the file, 180 s after f3d starts). Prints the CPU time over the measured
span as a percentage of one core, in all and by process; asserts nothing.

Needs a build with the test probe (scripts/test.sh makes one in build-test/):
  bench/rest_cpu.py --program build-test/src/platform/gtk/vorn-3d-viewer [--seconds 20]
"""

import argparse
import shutil
import struct
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
import process_tree  # noqa: E402
import viewer_session  # noqa: E402
from transfer import write_sheet_stl  # noqa: E402
from viewer_session import harness  # noqa: E402

MB = 1024 * 1024


def write_cube_stl(path):
    """A binary STL of the 12 triangles of a 2 mm cube."""
    corners = [(x, y, z) for z in (0, 2) for y in (0, 2) for x in (0, 2)]
    faces = [(0, 2, 1), (1, 2, 3), (4, 5, 6), (5, 7, 6), (0, 1, 4), (1, 5, 4),
             (2, 6, 3), (3, 6, 7), (0, 4, 2), (2, 4, 6), (1, 3, 5), (3, 7, 5)]
    record = struct.Struct("<12fH")
    with open(path, "wb") as out:
        out.write(b"cube".ljust(80, b" ") + struct.pack("<I", len(faces)))
        for face in faces:
            out.write(record.pack(0, 0, 0, *(c for i in face for c in corners[i]), 0))


def cpu_by_process(root):
    return {pid: process_tree.cpu_seconds([pid]) for pid in process_tree.tree(root)}


def measure(root, seconds):
    """Percent of one core used by `root` and its descendants over `seconds` from now, in all
    and by process name."""
    before = cpu_by_process(root)
    started = time.monotonic()
    time.sleep(seconds)
    after = cpu_by_process(root)
    elapsed = time.monotonic() - started
    by_name = {}
    for pid, name in zip(after, process_tree.names(after)):
        used = 100.0 * (after[pid] - before.get(pid, 0.0)) / elapsed
        by_name[name] = by_name.get(name, 0.0) + used
    return sum(by_name.values()), by_name


def wait_quiet(root, limit_percent=5.0, timeout=60.0):
    """Waits until one second passes with the process tree below `limit_percent` of a core, so
    that the work after a load (first frames, shader compiles, layer set-up) is over, or until
    `timeout`; returns the seconds waited."""
    started = time.monotonic()
    while time.monotonic() - started < timeout:
        percent, _ = measure(root, 1.0)
        if percent < limit_percent:
            break
    return time.monotonic() - started


def ours(desktop, path, seconds):
    viewer = harness.Viewer(desktop, [path])
    try:
        viewer.wait_loaded(viewer_session.LOAD_TIMEOUT)
        loaded = viewer_session.wait_shown(viewer, path.name)
        waited = wait_quiet(viewer.process.pid)
        percent, names = measure(viewer.process.pid, seconds)
        return percent, names, f"shown after {loaded:.1f} s, quiet {waited:.1f} s later"
    finally:
        viewer.close()


def f3d(desktop, path, seconds):
    program = shutil.which("f3d")
    if program is None:
        return None
    process = desktop.spawn([program, path])
    try:
        time.sleep(2)
        waited = wait_quiet(process.pid, timeout=180.0)
        if process.poll() is not None:
            raise RuntimeError(f"f3d ended with {process.returncode}")
        percent, names = measure(process.pid, seconds)
        return percent, names, f"quiet {waited + 2:.1f} s after start"
    finally:
        desktop.stop(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, type=Path,
                        help="a build of vorn-3d-viewer with the test probe")
    parser.add_argument("--seconds", type=float, default=20.0, help="measured span at rest")
    args = parser.parse_args()
    viewer_session.use_program(args.program)

    with tempfile.TemporaryDirectory(prefix="vorn-rest-cpu-") as folder:
        folder = Path(folder)
        cube = folder / "cube.stl"
        write_cube_stl(cube)
        sheet = folder / "sheet-2m.stl"
        write_sheet_stl(sheet, 100 * MB)
        triangles = (sheet.stat().st_size - 84) // 50

        rows = []
        with harness.Desktop("rest-cpu") as desktop:
            for path, label in ((cube, "cube, 12 triangles"),
                                (sheet, f"sheet, {triangles:,} triangles")):
                rows.append((label, "vorn-3d-viewer", *ours(desktop, path, args.seconds)))
                peer = f3d(desktop, path, args.seconds)
                if peer is None:
                    rows.append((label, "f3d", None, {}, "not installed"))
                else:
                    rows.append((label, "f3d", *peer))

    print(f"CPU at rest over {args.seconds:.0f} s, percent of one core "
          f"({args.program.name}, {Path('/proc/loadavg').read_text().split()[0]} load average)")
    for label, program, percent, by_name, note in rows:
        figure = "     -" if percent is None else f"{percent:6.2f}"
        parts = ", ".join(f"{name} {used:.2f}" for name, used in sorted(by_name.items()))
        print(f"  {label:<28} {program:<15} {figure} %   ({note}; {parts})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
