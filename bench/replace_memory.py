#!/usr/bin/env python3
"""Memory of the program while models replace each other in one window: whatever a replaced
model leaves behind shows as memory that grows from round to round. Prints the proportional
(PSS) and resident (RSS) memory summed over the host and every process it started, and the web
process's own; asserts nothing.

Two modes, both driven by second launches into one running window:
  (default)  a large binary STL (60 MB, 1.2M triangles) and then the 12-triangle cube, ten
             times; memory 10 s after each cube is shown.
  --threemf  the same few 3MF packages opened 100 times in turn; memory every 10 loads.

Needs a build with the test probe (scripts/test.sh makes one in build-test/):
  bench/replace_memory.py --program build-test/src/platform/gtk/vorn-3d-viewer [--threemf]
"""

import argparse
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
import process_tree  # noqa: E402
import viewer_session  # noqa: E402
from threemf_package import threemf_package  # noqa: E402
from rest_cpu import write_cube_stl  # noqa: E402
from transfer import write_sheet_stl  # noqa: E402
from viewer_session import harness  # noqa: E402

MB = 1024 * 1024
WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of the name


def memory(root):
    """(PSS, RSS) in MB of the whole tree, and of its web processes alone."""
    pids = process_tree.tree(root)
    web = [pid for pid, name in zip(pids, process_tree.names(pids)) if name == WEB_PROCESS]
    return process_tree.memory_mb(pids), process_tree.memory_mb(web)


def print_row(label, figures, first=None):
    (pss, rss), (web_pss, web_rss) = figures
    change = "" if first is None else f"   PSS {pss - first[0][0]:+8.1f} since round 1"
    print(f"  {label:<12} all: PSS {pss:8.1f} RSS {rss:8.1f}   web process: PSS {web_pss:8.1f} "
          f"RSS {web_rss:8.1f}{change}", flush=True)


def mesh_object(object_id, name, cells, offset):
    """A 3MF object: a square sheet of 2 * cells^2 triangles, moved along x by `offset`."""
    vertices = "".join(f'<vertex x="{offset + i}" y="{j}" z="{(i * j) % 3}"/>'
                       for j in range(cells + 1) for i in range(cells + 1))
    triangles = []
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            b, c, d = a + 1, a + cells + 1, a + cells + 2
            triangles.append(f'<triangle v1="{a}" v2="{b}" v3="{d}"/>'
                             f'<triangle v1="{a}" v2="{d}" v3="{c}"/>')
    return (f'<object id="{object_id}" type="model" name="{name}"><mesh><vertices>{vertices}'
            f'</vertices><triangles>{"".join(triangles)}</triangles></mesh></object>')


def write_three_mf(path, objects, cells):
    """A 3MF package with `objects` build items, each a sheet of 2 * cells^2 triangles."""
    model = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">'
             "<resources>"
             + "".join(mesh_object(n + 1, f"Sheet {n + 1}", cells, n * (cells + 2))
                       for n in range(objects))
             + "</resources><build>"
             + "".join(f'<item objectid="{n + 1}"/>' for n in range(objects))
             + "</build></model>")
    path.write_bytes(threemf_package(model))


def show(desktop, viewer, path):
    viewer_session.open_again(desktop, path)
    viewer_session.wait_shown(viewer, path.name)


def replace_large(desktop, folder, wait):
    cube = folder / "cube.stl"
    write_cube_stl(cube)
    large = folder / "large.stl"
    write_sheet_stl(large, 60 * MB)
    triangles = (large.stat().st_size - 84) // 50
    print(f"{large.name}: {large.stat().st_size / MB:.1f} MB, {triangles:,} triangles; "
          f"memory in MB {wait:.0f} s after each cube is shown", flush=True)
    viewer = harness.Viewer(desktop, [cube])
    try:
        viewer.wait_loaded(viewer_session.LOAD_TIMEOUT)
        viewer_session.wait_shown(viewer, cube.name)
        time.sleep(wait)
        print_row("start", memory(viewer.process.pid))
        first = None
        for round_number in range(1, 11):
            started = time.monotonic()
            show(desktop, viewer, large)
            shown_after = time.monotonic() - started
            show(desktop, viewer, cube)
            time.sleep(wait)
            figures = memory(viewer.process.pid)
            first = first or figures
            print_row(f"round {round_number}", figures, first)
            print(f"{'':14}(large model shown after {shown_after:.1f} s)", flush=True)
    finally:
        viewer.close()


def reopen_threemf(desktop, folder, loads):
    files = [folder / "sheets.3mf", folder / "many sheets.3mf"]
    write_three_mf(files[0], objects=4, cells=120)
    write_three_mf(files[1], objects=60, cells=20)
    for path in files:
        print(f"{path.name}: {path.stat().st_size / 1024:.0f} KB", flush=True)
    print(f"memory in MB every 10 of {loads} loads, taking turns", flush=True)
    viewer = harness.Viewer(desktop, [files[0]])
    try:
        viewer.wait_loaded(viewer_session.LOAD_TIMEOUT)
        viewer_session.wait_shown(viewer, files[0].name)
        print_row("load 1", memory(viewer.process.pid))
        first = None
        for load in range(2, loads + 1):
            show(desktop, viewer, files[(load - 1) % len(files)])
            if load % 10 == 0:
                time.sleep(2)
                figures = memory(viewer.process.pid)
                first = first or figures
                print_row(f"load {load}", figures, first)
    finally:
        viewer.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, type=Path,
                        help="a build of vorn-3d-viewer with the test probe")
    parser.add_argument("--threemf", action="store_true",
                        help="open the same 3MF packages again and again instead")
    parser.add_argument("--loads", type=int, default=100, help="loads in the 3MF mode")
    parser.add_argument("--wait", type=float, default=10.0,
                        help="seconds between a cube being shown and its measurement")
    args = parser.parse_args()
    viewer_session.use_program(args.program)
    with tempfile.TemporaryDirectory(prefix="vorn-replace-memory-") as folder, \
            harness.Desktop("replace-memory") as desktop:
        if args.threemf:
            reopen_threemf(desktop, Path(folder), args.loads)
        else:
            replace_large(desktop, Path(folder), args.wait)
    return 0


if __name__ == "__main__":
    sys.exit(main())
