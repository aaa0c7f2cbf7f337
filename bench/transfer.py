#!/usr/bin/env python3
"""How long a big model file takes to reach the page, by each of its two roads: the time from the
page's read_model_path call to the ModelFile object (base64) in the page, and from the same call
with byRoute to the file's raw bytes fetched from the route it answers into one buffer of the
file's size, as the viewer's own loads fetch them; for a 10 MB and a 100 MB binary STL, beside the
time f3d takes to load and render the same 100 MB file offscreen.

Needs a probe build of the program:
  cmake -S host -B build-x -DVORN_TEST_PROBE=ON ... && cmake --build build-x
  bench/transfer.py --program build-x/src/platform/gtk/vorn-3d-viewer [--runs 5]
"""

import argparse
import json
import math
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MB = 1024 * 1024

# Installed into the page through the probe: a client of the page's own bridge transport that
# sends read_model_path with ids of its own and takes their answers before the page's module
# sees them. Every other answer and event goes on to the page's module unchanged.
CLIENT = r"""
if (!window.__benchBridge) {
  const original = window.__vornBridge;
  const waiting = new Map();
  let next = 1_000_000_000;
  window.__vornBridge = {
    ...original,
    reply(id, ok, value) {
      const settle = waiting.get(id);
      if (!settle) return original.reply(id, ok, value);
      waiting.delete(id);
      settle({ ok, value, at: performance.now() });
    },
  };
  window.__benchBridge = {
    call(cmd, args) {
      const id = next++;
      const started = performance.now();
      const answer = new Promise((resolve) => waiting.set(id, resolve));
      window.webkit.messageHandlers.vorn.postMessage(
        JSON.stringify({ id, kind: "invoke", cmd, args }),
      );
      return answer.then((result) => ({ ...result, started }));
    },
  };
}
"""

MEASURE = r"""
const result = await window.__benchBridge.call("read_model_path", { filePath: PATH });
if (!result.ok) return { error: String(result.value) };
const file = result.value;
return {
  ms: result.at - result.started,
  dataLength: file.data.length,
  fileName: file.fileName,
  head: file.data.slice(0, 16),
};
"""

# The road of the viewer's own loads: the route answered, then its bytes read as they come into
# one buffer of the file's size.
MEASURE_ROUTE = r"""
const result = await window.__benchBridge.call("read_model_path", { filePath: PATH, byRoute: true });
if (!result.ok) return { error: String(result.value) };
const answered = result.at - result.started;
const response = await fetch(result.value.route, { cache: "no-store" });
if (!response.ok) return { error: await response.text() };
const bytes = new Uint8Array(result.value.size);
const reader = response.body.getReader();
let length = 0;
let pieces = 0;
for (;;) {
  const { done, value } = await reader.read();
  if (done) break;
  bytes.set(value, length);
  length += value.byteLength;
  pieces += 1;
}
return { ms: performance.now() - result.started, answered, dataLength: length, pieces };
"""


def write_sheet_stl(path, size_bytes):
    """A binary STL of about `size_bytes`: a gently waved square sheet of small triangles, so
    that a renderer has realistic work."""
    count = max(2, (size_bytes - 84) // 50)
    cells = max(1, math.isqrt(count // 2))
    step = 1.0 / cells
    record = struct.Struct("<12fH")
    written = 0
    with open(path, "wb") as out:
        out.write(b"binary sheet".ljust(80, b" "))
        out.write(struct.pack("<I", count))
        j = 0
        while written < count:
            row = []
            for i in range(cells):
                x0, x1, y0, y1 = i * step, (i + 1) * step, j * step, (j + 1) * step
                z = [
                    0.05 * math.sin(a * step * 12.0) * math.cos(b * step * 9.0)
                    for a, b in ((i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1))
                ]
                row.append(record.pack(0, 0, 1, x0, y0, z[0], x1, y0, z[1], x1, y1, z[3], 0))
                row.append(record.pack(0, 0, 1, x0, y0, z[0], x1, y1, z[3], x0, y1, z[2], 0))
            row = row[: count - written]
            out.write(b"".join(row))
            written += len(row)
            j += 1


class Probe:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(path))
        self.reader = self.sock.makefile("r", encoding="utf-8")

    def send(self, request):
        self.sock.sendall((json.dumps(request) + "\n").encode())
        answer = json.loads(self.reader.readline())
        if not answer.get("ok"):
            raise RuntimeError(f"probe: {answer.get('error')}")
        return answer.get("value")

    def eval(self, body):
        return self.send({"op": "eval", "body": body})

    def close(self):
        self.reader.close()
        self.sock.close()


class Session:
    """Xvfb, a session bus and the program, with the probe socket in a folder of ours."""

    def __init__(self, program, folder):
        self.folder = Path(folder)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        env = dict(os.environ, DISPLAY=f":{number}", VORN_TEST_PROBE_DIR=str(self.folder))
        env.pop("WAYLAND_DISPLAY", None)
        env["XDG_RUNTIME_DIR"] = str(self.folder)
        self.program = subprocess.Popen(
            ["dbus-run-session", "--", str(program)],
            env=env,
            cwd=self.folder,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        self.probe = None
        try:
            self.probe = self._connect()
        except BaseException:
            self.close()
            raise

    def _connect(self):
        socket_path = self.folder / "probe.sock"
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if socket_path.exists():
                try:
                    probe = Probe(socket_path)
                    if probe.eval("return document.readyState === 'complete' && !!window.__vornBridge;"):
                        return probe
                    probe.close()
                except (OSError, RuntimeError, ValueError):
                    pass
            if self.program.poll() is not None:
                raise RuntimeError("the program ended before its page was ready")
            time.sleep(0.25)
        raise RuntimeError("the page did not become ready")

    def close(self):
        if self.probe is not None:
            self.probe.close()
        for process in (self.program, self.xvfb):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, 15) if process is self.program else process.terminate()
                except ProcessLookupError:
                    pass
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


# The two roads: the script that times one transfer, and the length of what it must bring.
ROADS = {
    "base64 record": (MEASURE, lambda size: 4 * math.ceil(size / 3)),
    "route, raw bytes": (MEASURE_ROUTE, lambda size: size),
}


def time_transfer(session, path, runs, road):
    session.probe.eval(CLIENT)
    script, expected_length = ROADS[road]
    body = script.replace("PATH", json.dumps(str(path)))
    expected = expected_length(path.stat().st_size)
    times = []
    for _ in range(runs):
        result = session.probe.eval(body)
        if "error" in result:
            raise RuntimeError(f"read_model_path ({road}) failed: {result['error']}")
        if result["dataLength"] != expected:
            raise RuntimeError(f"{road}: length {result['dataLength']}, expected {expected}")
        times.append(result["ms"] / 1000.0)
    return times


def time_f3d(path, folder, runs):
    f3d = shutil.which("f3d")
    if f3d is None:
        return None
    times = []
    for run in range(runs):
        output = Path(folder) / f"f3d-{run}.png"
        started = time.perf_counter()
        subprocess.run(
            ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", f3d, f"--output={output}", str(path)],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        times.append(time.perf_counter() - started)
    # xvfb-run's own start-up is not f3d's work: take it off with an empty run of `true`.
    started = time.perf_counter()
    subprocess.run(["xvfb-run", "-a", "true"], check=True)
    overhead = time.perf_counter() - started
    return [max(0.0, t - overhead) for t in times], overhead


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, type=Path, help="a probe build of vorn-3d-viewer")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vorn-transfer-") as folder:
        folder = Path(folder)
        files = {}
        for megabytes in (10, 100):
            path = folder / f"sheet-{megabytes}mb.stl"
            write_sheet_stl(path, megabytes * MB)
            files[megabytes] = path

        # The 100 MB transfer and f3d take turns, so that a change in the machine's load
        # falls on both alike.
        session = Session(args.program.resolve(), folder)
        transfer = {(road, megabytes): [] for road in ROADS for megabytes in (10, 100)}
        f3d_times = []
        try:
            for road in ROADS:
                transfer[(road, 10)] = time_transfer(session, files[10], args.runs, road)
            for _ in range(args.runs):
                for road in ROADS:
                    transfer[(road, 100)] += time_transfer(session, files[100], 1, road)
                f3d = time_f3d(files[100], folder, 1)
                if f3d is not None:
                    f3d_times += f3d[0]
                    overhead = f3d[1]
        finally:
            session.close()

    print(f"{'road':>17} {'file':>7} {'read_model_path -> bytes in page (median of %d)' % args.runs:>48}")
    for (road, megabytes), times in transfer.items():
        print(f"{road:>17} {megabytes:>4} MB {statistics.median(times):>10.3f} s   runs: "
              + " ".join(f"{t:.3f}" for t in times))
    if not f3d_times:
        print("f3d is not installed: no comparison")
        return 0
    f3d_median = statistics.median(f3d_times)
    print(f"f3d --output (100 MB, median of {args.runs}, xvfb-run start-up of {overhead:.3f} s "
          f"taken off each time): {f3d_median:.3f} s   runs: " + " ".join(f"{t:.3f}" for t in f3d_times))
    for road in ROADS:
        times = transfer[(road, 100)]
        print(f"ratio 100 MB {road} / f3d: {statistics.median(times) / f3d_median:.2f} "
              f"(median of the turn-by-turn ratios: "
              f"{statistics.median(t / f for t, f in zip(times, f3d_times) if f > 0):.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
