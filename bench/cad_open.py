#!/usr/bin/env python3
"""The two routes to read a STEP file, side by side on the open benchmark's 20 MB STEP assembly
(testkit/program/model_cache.py): occt-import-js, OpenCASCADE compiled to WebAssembly, as the
page's worker runs it (here in Node: bench/occt_wasm.mjs), and Debian's native OpenCASCADE reading
the same file with names and colours and tessellating it with the same deflections
(bench/occt_native.cpp). Prints the median time and peak resident size of each, and the size of
what each route adds to the program. The whole open in the real program is bench/open.py's STEP
row.

  bench/cad_open.py [--runs 3] [--cache FOLDER]

Needs the OpenCASCADE headers for the native program, installed only for this benchmark:
  apt-get install libocct-data-exchange-dev libocct-modeling-algorithms-dev
"""

import argparse
import re
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "testkit" / "program"))

import model_cache  # noqa: E402

OCCT_INCLUDE = Path("/usr/include/opencascade")
OCCT_LIBRARIES = ["TKXDESTEP", "TKSTEP", "TKXSBase", "TKXCAF", "TKLCAF", "TKCAF", "TKCDF",
                  "TKMesh", "TKTopAlgo", "TKBRep", "TKGeomBase", "TKG3d", "TKMath", "TKernel"]
WASM_FILES = [ROOT / "node_modules/occt-import-js/dist" / name
              for name in ("occt-import-js.js", "occt-import-js.wasm")]


def build_native(folder):
    if not (OCCT_INCLUDE / "STEPCAFControl_Reader.hxx").exists():
        raise SystemExit("the OpenCASCADE headers are missing: apt-get install "
                         "libocct-data-exchange-dev libocct-modeling-algorithms-dev")
    program = folder / "occt_native"
    source = ROOT / "bench" / "occt_native.cpp"
    if not program.exists() or program.stat().st_mtime < source.stat().st_mtime:
        subprocess.run(["g++", "-O2", "-std=c++17", f"-I{OCCT_INCLUDE}", str(source), "-o",
                        str(program), *[f"-l{name}" for name in OCCT_LIBRARIES]], check=True)
    return program


def figures(command):
    output = subprocess.run(command, check=True, capture_output=True, text=True,
                            timeout=1800).stdout
    return {key: float(value) for key, value in re.findall(r"^(\w+) ([\d.]+)$", output, re.M)}


def linked_occt_bytes(program):
    """The OpenCASCADE libraries the native program loads, and their size on disk."""
    listing = subprocess.run(["ldd", str(program)], check=True, capture_output=True,
                             text=True).stdout
    paths = {Path(path).resolve() for path in re.findall(r"=> (\S*libTK\S+)", listing)}
    return len(paths), sum(path.stat().st_size for path in paths)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cache", type=Path, default=Path.home() / ".cache" / "vorn-bench")
    args = parser.parse_args()
    step = model_cache.ensure(args.cache, ["step-20mb"])["step-20mb"]
    native = build_native(args.cache)
    node = shutil.which("node") or "node"
    routes = {
        "occt-import-js (WebAssembly, Node)": [node, str(ROOT / "bench" / "occt_wasm.mjs"),
                                               str(step)],
        "Debian OpenCASCADE 7.6 (native)": [str(native), str(step)],
    }
    results = {name: [] for name in routes}
    for run in range(args.runs):
        for name, command in routes.items():
            results[name].append(figures(command))
            print(f"run {run + 1}/{args.runs}: {name}: {results[name][-1]}", file=sys.stderr)
    library_count, library_bytes = linked_occt_bytes(native)
    sizes = {
        "occt-import-js (WebAssembly, Node)":
            f"{sum(path.stat().st_size for path in WASM_FILES) / 1e6:.1f} MB (.js and .wasm)",
        "Debian OpenCASCADE 7.6 (native)":
            f"{library_bytes / 1e6:.1f} MB ({library_count} libTK*.so)",
    }
    print(f"\n{step.name}: {step.stat().st_size / 1e6:.1f} MB, median of {args.runs} runs\n")
    print("| route | read and tessellate | peak resident | triangles | size added |")
    print("| --- | --- | --- | --- | --- |")
    for name, runs in results.items():
        total = statistics.median(run["total_ms"] for run in runs)
        peak = statistics.median(run["peak_rss_kb"] for run in runs) / 1024
        print(f"| {name} | {total / 1000:.2f} s | {peak:.0f} MB | {runs[0]['triangles']:.0f} | "
              f"{sizes[name]} |")


if __name__ == "__main__":
    main()
