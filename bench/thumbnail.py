#!/usr/bin/env python3
"""Time and peak memory of the thumbnailer beside f3d on the open benchmark's model files.

  bench/thumbnail.py --program build/src/thumbnail/vorn-3d-thumbnailer [--cache DIR] [--runs N]

For every file, in the same run and taking turns so both see the same load: our thumbnailer
(`vorn-3d-thumbnailer FILE OUT.png 256`) and `f3d --output=OUT.png --resolution=256,256 FILE`
under one Xvfb started beforehand (f3d needs a display; its start-up is not counted). Time is the
median wall-clock time of N runs, memory the largest peak resident set (the process's own, from
wait4). The pictures are kept in the output folder and their paths printed.
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testkit" / "program"))
import model_cache  # noqa: E402

FILES = ["cube-stl", "stl-25mb", "stl-100mb", "glb-36mb", "obj-18mb", "3mf-200"]
SIZE = 256


def measure(command: list[str], env: dict[str, str] | None = None) -> tuple[float, float, int, int]:
    """Wall time and processor time (user + system) in seconds, peak resident set in bytes and
    exit status of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    process.stderr.close()
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, process.returncode


class Display:
    def __enter__(self) -> str:
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            return ":" + pipe.readline().strip()

    def __exit__(self, *_) -> None:
        self.xvfb.terminate()
        self.xvfb.wait()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--cache", type=Path, default=Path(tempfile.gettempdir()) / "vorn-bench-models")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--out", type=Path, default=Path("test-artifacts") / "thumbnail-bench")
    args = parser.parse_args()
    f3d = shutil.which("f3d")
    args.out.mkdir(parents=True, exist_ok=True)
    paths = model_cache.ensure(args.cache, FILES, log=lambda text: print(text, file=sys.stderr))

    rows = []
    with Display() as display:
        f3d_env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        f3d_env.pop("WAYLAND_DISPLAY", None)
        ours_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for name in FILES:
            path = paths[name]
            ours_out = args.out / f"{name}.vorn.png"
            f3d_out = args.out / f"{name}.f3d.png"
            ours, theirs = [], []
            ours_status = theirs_status = 0
            for _ in range(args.runs):
                ours_out.unlink(missing_ok=True)
                t, cpu, m, ours_status = measure(
                    [str(args.program), str(path), str(ours_out), str(SIZE)], ours_env)
                ours.append((t, cpu, m))
                if f3d:
                    f3d_out.unlink(missing_ok=True)
                    t, cpu, m, theirs_status = measure(
                        [f3d, f"--output={f3d_out}", f"--resolution={SIZE},{SIZE}", str(path)], f3d_env)
                    theirs.append((t, cpu, m))
            rows.append((name, path, ours, ours_status, ours_out, theirs, theirs_status, f3d_out))

    print(f"\nthumbnail {SIZE}x{SIZE}: median wall-clock and processor (user + system) time of "
          f"{args.runs} runs, largest peak RSS; {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}")
    header = (f"{'file':<42} {'ours s':>7} {'f3d s':>7} {'ratio':>6} {'ours cpu':>9} {'f3d cpu':>8} "
              f"{'ratio':>6} {'ours MB':>8} {'f3d MB':>8} {'ratio':>6}")
    print(header)
    print("-" * len(header))
    for name, path, ours, ours_status, ours_out, theirs, theirs_status, f3d_out in rows:
        label = model_cache.BY_NAME[name].label
        ours_t = statistics.median(t for t, _, _ in ours)
        ours_c = statistics.median(c for _, c, _ in ours)
        ours_m = max(m for _, _, m in ours) / 1e6
        ours_text = f"{ours_t:7.3f}" if ours_status == 0 and ours_out.exists() else "  fails"
        if theirs and theirs_status == 0 and f3d_out.exists():
            f3d_t = statistics.median(t for t, _, _ in theirs)
            f3d_c = statistics.median(c for _, c, _ in theirs)
            f3d_m = max(m for _, _, m in theirs) / 1e6
            print(f"{label:<42} {ours_text} {f3d_t:7.3f} {ours_t / f3d_t:6.2f} {ours_c:9.3f} "
                  f"{f3d_c:8.3f} {ours_c / f3d_c:6.2f} {ours_m:8.1f} {f3d_m:8.1f} {ours_m / f3d_m:6.2f}")
        else:
            why = "no f3d" if not theirs else "f3d cannot open it"
            print(f"{label:<42} {ours_text} {'-':>7} {'-':>6} {ours_c:9.3f} {'-':>8} {'-':>6} "
                  f"{ours_m:8.1f} {'-':>8} {'-':>6}  ({why})")
    print("\npictures:")
    for name, *_rest in rows:
        print(f"  {args.out / (name + '.vorn.png')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
