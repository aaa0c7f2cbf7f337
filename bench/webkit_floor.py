"""The start-up floor of a WebKitGTK 6.0 program: bench/webkit_floor.c, compiled here with
pkg-config, opens a 1200x800 window whose page draws one WebGL frame. Its stages are timed as the
viewer's are, from the moment the benchmark starts the process, so the two can stand side by side:
what the floor takes is WebKitGTK's own start-up, what the viewer takes beyond it is ours."""

import json
import subprocess
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().with_name("webkit_floor.c")
TIMEOUT = 120.0


def build(folder):
    """Compiles the floor program into `folder` (again only when its source changed)."""
    folder.mkdir(parents=True, exist_ok=True)
    program = folder / "webkit-floor"
    if program.exists() and program.stat().st_mtime >= SOURCE.stat().st_mtime:
        return program
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkitgtk-6.0"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(program), str(SOURCE), *flags], check=True)
    return program


def run(desktop, program):
    """One cold start of the floor program: its stages in ms from process start."""
    started_epoch_ms = time.time() * 1000
    result = subprocess.run([str(program)], env=desktop.env(), capture_output=True, text=True,
                            timeout=TIMEOUT)
    if result.returncode != 0:
        raise RuntimeError(f"the WebKitGTK floor program failed: {result.stderr[-400:]}")
    times = json.loads(result.stdout)
    page = times["page_marks"]
    if not page["linked"]:
        raise RuntimeError("the WebKitGTK floor program's shaders did not link")
    stages = {
        "window": times["window"],
        "page": times["page"],
        "first-paint": page["paint"],
        "model-drawn": page["drawn"],
    }
    return {key: at - started_epoch_ms for key, at in stages.items() if at}
