#!/usr/bin/env python3
"""Time to build the lines of the display modes in the real program (WebKitGTK's JavaScriptCore):
the program, a probe build, opens the 2-million-triangle STL and GLB of the model cache
(testkit/program/model_cache.py), the display-mode key is pressed for real, and the time the page
itself reports in its status line ("edges built in N s", said for any build over half a second)
is printed beside the seconds from the key press until that note showed.

  bench/edges_program.py --program build-test/src/platform/gtk/vorn-3d-viewer [--cache FOLDER]
"""

import argparse
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
import model_cache  # noqa: E402
import viewer_session  # noqa: E402
from viewer_session import harness  # noqa: E402

NOTE = re.compile(r"(edges|wireframe) built in ([0-9.]+) s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--cache", default="build-bench/models")
    parser.add_argument("names", nargs="*", default=["stl-100mb", "glb-36mb"])
    args = parser.parse_args()
    viewer_session.use_program(args.program)
    paths = model_cache.ensure(args.cache, args.names, log=lambda text: print(text, file=sys.stderr))
    rows = []
    with harness.Desktop("bench-edges") as desktop:
        for name, path in paths.items():
            with harness.Viewer(desktop, [path]) as viewer:
                viewer.wait_loaded()
                viewer_session.wait_shown(viewer, Path(path).name)
                window = viewer.x_window()
                for mode in ("edges", "wireframe"):
                    desktop.xdotool("windowfocus", "--sync", window)
                    pressed = time.monotonic()
                    desktop.xdotool("key", "--clearmodifiers", "d")

                    def note():
                        status = viewer.eval(viewer_session.READ_STATUS)["status"] or ""
                        found = NOTE.search(status)
                        return found if found and found.group(1) == mode else None

                    found = harness.wait_for(note, 300, f"the {mode} note", interval=0.2)
                    rows.append((name, mode, float(found.group(2)), time.monotonic() - pressed))
    print("Lines of the display modes in the real program (WebKitGTK)")
    print("model       mode        built in (page)   key to note")
    for name, mode, built, waited in rows:
        print(f"{name:10}  {mode:10}  {built:13.1f} s  {waited:9.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
