"""The real program for the benchmarks: started on a private desktop through the test kit's
harness, fed by second launches, and read through the test-build probe until the screen
shows a file as loaded."""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
import harness  # noqa: E402  (the kit's desktop and probe, which the end-to-end tests use too)

LOAD_TIMEOUT = 300.0

READ_STATUS = """
const text = (selector) => document.querySelector(selector)?.textContent.replace(/\\s+/g, " ").trim();
return { subtitle: text(".brand p") ?? null, status: text(".status-line") ?? null };
"""


def use_program(program):
    """Points the harness at the program to run (a build with the test probe)."""
    os.environ["VORN_VIEWER"] = str(Path(program).resolve())


def wait_shown(viewer, file_name, timeout=LOAD_TIMEOUT):
    """Waits until the screen shows `file_name` loaded; returns the seconds waited. A failure to
    load ends the benchmark with the screen's message."""
    started = time.monotonic()

    def shown():
        state = viewer.eval(READ_STATUS)
        if state["subtitle"] == file_name and (state["status"] or "").startswith("Ready"):
            return True
        status = state["status"] or ""
        if state["subtitle"] == file_name and status and not status.startswith(("Ready", "Loading")):
            raise RuntimeError(f"{file_name} failed to load: {status}")
        return False

    harness.wait_for(shown, timeout, f"{file_name} to be shown", interval=0.2)
    return time.monotonic() - started


def open_again(desktop, path):
    """A second launch of the program with `path`, which the running window opens."""
    result = subprocess.run([str(harness.viewer_path()), str(path)], env=desktop.env(),
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"second launch with {path} ended with {result.returncode}: "
                           f"{result.stderr.strip()}")
