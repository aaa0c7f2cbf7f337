#!/usr/bin/env python3
"""How much memory opening a model takes, per format, in the real program: a file of each format
is made here, second-launched into a running window, and the proportional set size (PSS) of the
program and all its web processes is sampled until the screen says "Ready". Printed per file:
the idle figure, the peak, and the factor (peak - idle) / file size, which is what the host's
memory check multiplies a file's size by (host/src/memory_budget.cpp).

The formats the viewer reads through three.js's loaders and the CAD route have their own sheets
(a STEP grid of prisms from the tests' CAD builder, through Node).

Needs a probe build of the program (scripts/test.sh makes one in build-test):
  bench/memory_factor.py --program build-test/src/platform/gtk/vorn-3d-viewer [--megabytes 30]
"""

import argparse
import base64
import io
import json
import math
import os
import struct
import subprocess
import sys
import threading
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "testkit" / "program"))
import harness  # noqa: E402
import process_tree  # noqa: E402
from threemf_package import threemf_package  # noqa: E402

MB = 1000 * 1000


# --- model files: a gently waved square sheet of `cells` x `cells` quads -------------------------

def sheet(cells):
    """Vertices (x, y, z) row by row and the triangles as index triples."""
    step = 1.0 / cells
    vertices = [(i * step, j * step, 0.05 * math.sin(i * 0.3) * math.cos(j * 0.2))
                for j in range(cells + 1) for i in range(cells + 1)]
    triangles = []
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            b, c, d = a + 1, a + cells + 1, a + cells + 2
            triangles += [(a, b, d), (a, d, c)]
    return vertices, triangles


def cells_for(size, bytes_per_quad):
    return max(2, math.isqrt(size // bytes_per_quad))


def stl_binary(size):
    v, t = sheet(cells_for(size, 100))
    record = struct.Struct("<12fH")
    body = b"".join(record.pack(0, 0, 1, *v[a], *v[b], *v[c], 0) for a, b, c in t)
    return b"sheet".ljust(80, b" ") + struct.pack("<I", len(t)) + body


def stl_ascii(size):
    v, t = sheet(cells_for(size, 500))
    out = io.StringIO()
    out.write("solid sheet\n")
    for a, b, c in t:
        out.write("facet normal 0 0 1\n outer loop\n")
        for k in (a, b, c):
            out.write(" vertex %.6f %.6f %.6f\n" % v[k])
        out.write(" endloop\nendfacet\n")
    out.write("endsolid sheet\n")
    return out.getvalue().encode()


def obj(size):
    v, t = sheet(cells_for(size, 70))
    lines = ["v %.6f %.6f %.6f" % p for p in v]
    lines += ["f %d %d %d" % (a + 1, b + 1, c + 1) for a, b, c in t]
    return ("\n".join(lines) + "\n").encode()


def ply_header(kind, v, t):
    return (f"ply\nformat {kind} 1.0\nelement vertex {len(v)}\nproperty float x\n"
            f"property float y\nproperty float z\nelement face {len(t)}\n"
            "property list uchar int vertex_indices\nend_header\n").encode()


def ply_ascii(size):
    v, t = sheet(cells_for(size, 60))
    body = "".join("%.6f %.6f %.6f\n" % p for p in v)
    body += "".join("3 %d %d %d\n" % f for f in t)
    return ply_header("ascii", v, t) + body.encode()


def ply_binary(size):
    v, t = sheet(cells_for(size, 38))
    body = b"".join(struct.pack("<3f", *p) for p in v)
    body += b"".join(struct.pack("<B3i", 3, *f) for f in t)
    return ply_header("binary_little_endian", v, t) + body


def gltf_buffers(size):
    v, t = sheet(cells_for(size, 36))
    positions = b"".join(struct.pack("<3f", *p) for p in v)
    indices = b"".join(struct.pack("<3I", *f) for f in t)
    low = [min(p[k] for p in v) for k in range(3)]
    high = [max(p[k] for p in v) for k in range(3)]
    document = {
        "asset": {"version": "2.0"},
        "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(v), "type": "VEC3",
             "min": low, "max": high},
            {"bufferView": 1, "componentType": 5125, "count": 3 * len(t), "type": "SCALAR"},
        ],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(positions)},
            {"buffer": 0, "byteOffset": len(positions), "byteLength": len(indices)},
        ],
        "buffers": [{"byteLength": len(positions) + len(indices)}],
    }
    return document, positions + indices


def gltf(size):
    document, data = gltf_buffers(size * 3 // 4)  # embedded as base64
    document["buffers"][0]["uri"] = ("data:application/octet-stream;base64,"
                                     + base64.b64encode(data).decode())
    return json.dumps(document).encode()


def glb(size):
    document, data = gltf_buffers(size)
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    data += b"\0" * (-len(data) % 4)
    chunks = (struct.pack("<I4s", len(text), b"JSON") + text
              + struct.pack("<I4s", len(data), b"BIN\0") + data)
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


def three_mf(size):
    # About 7x smaller once deflated (2.6 MB of package for 18.9 MB of XML at 3 MB).
    v, t = sheet(cells_for(size * 7, 150))
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">'
             '<resources><object id="1" type="model"><mesh><vertices>']
    parts += ['<vertex x="%.5f" y="%.5f" z="%.5f"/>' % p for p in v]
    parts.append("</vertices><triangles>")
    parts += ['<triangle v1="%d" v2="%d" v3="%d"/>' % f for f in t]
    parts.append('</triangles></mesh></object></resources><build><item objectid="1"/></build>'
                 "</model>\n")
    return threemf_package("".join(parts))


def amf(size):
    v, t = sheet(cells_for(size, 170))
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<amf unit="millimeter"><object id="0"><mesh>'
             '<vertices>']
    parts += ["<vertex><coordinates><x>%.5f</x><y>%.5f</y><z>%.5f</z></coordinates></vertex>" % p
              for p in v]
    parts.append("</vertices><volume>")
    parts += ["<triangle><v1>%d</v1><v2>%d</v2><v3>%d</v3></triangle>" % f for f in t]
    parts.append("</volume></mesh></object></amf>\n")
    return "".join(parts).encode()


def amf_zipped(size):
    # AMF in a zip, as exporters may write it: about 7x smaller than its XML, as 3MF's.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("sheet.amf", amf(size * 7))
    return buffer.getvalue()


def off(size):
    v, t = sheet(cells_for(size, 60))
    lines = ["OFF", f"{len(v)} {len(t)} 0"]
    lines += ["%.6f %.6f %.6f" % p for p in v]
    lines += ["3 %d %d %d" % f for f in t]
    return ("\n".join(lines) + "\n").encode()


def dae(size):
    v, t = sheet(cells_for(size, 60))
    positions = " ".join("%.6f %.6f %.6f" % p for p in v)
    indices = " ".join("%d %d %d" % f for f in t)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
<library_geometries><geometry id="m" name="sheet"><mesh>
<source id="p"><float_array id="pa" count="{3 * len(v)}">{positions}</float_array>
<technique_common><accessor source="#pa" count="{len(v)}" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="{len(t)}"><input semantic="VERTEX" source="#v" offset="0"/><p>{indices}</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n" name="sheet"><instance_geometry url="#m"/>
</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
""".encode()


def fbx(size):
    # ASCII FBX 7.4: its text is the costlier of the two encodings to parse.
    v, t = sheet(cells_for(size, 60))
    vertices = ",".join("%.6f,%.6f,%.6f" % p for p in v)
    polygons = ",".join("%d,%d,%d" % (a, b, -c - 1) for a, b, c in t)
    return f"""; FBX 7.4.0 project file
FBXHeaderExtension:  {{
\tFBXHeaderVersion: 1003
\tFBXVersion: 7400
}}
Objects:  {{
\tGeometry: 1000, "Geometry::sheet", "Mesh" {{
\t\tVertices: *{3 * len(v)} {{
\t\t\ta: {vertices}
\t\t}}
\t\tPolygonVertexIndex: *{3 * len(t)} {{
\t\t\ta: {polygons}
\t\t}}
\t\tGeometryVersion: 124
\t}}
\tModel: 2000, "Model::sheet", "Mesh" {{
\t\tVersion: 232
\t}}
}}
Connections:  {{
\tC: "OO",2000,0
\tC: "OO",1000,2000
}}
""".encode()


def vrml(size):
    v, t = sheet(cells_for(size, 60))
    points = ", ".join("%.6f %.6f %.6f" % p for p in v)
    faces = ", ".join("%d %d %d -1" % f for f in t)
    return (f"#VRML V2.0 utf8\nShape {{\n geometry IndexedFaceSet {{\n"
            f"  coord Coordinate {{ point [ {points} ] }}\n  coordIndex [ {faces} ]\n }}\n}}\n"
            ).encode()


def tds(size):
    # 3DS counts a mesh's points and faces in 16 bits: the sheet is cut into objects of at most
    # 64 x 64 quads.
    def chunk(ident, *parts):
        body = b"".join(parts)
        return struct.pack("<HI", ident, 6 + len(body)) + body

    cells = cells_for(size, 28)
    tile = 64
    objects = []
    for tj in range(0, cells, tile):
        for ti in range(0, cells, tile):
            w, h = min(tile, cells - ti), min(tile, cells - tj)
            step = 1.0 / cells
            pts = [((ti + i) * step, (tj + j) * step,
                    0.05 * math.sin((ti + i) * 0.3) * math.cos((tj + j) * 0.2))
                   for j in range(h + 1) for i in range(w + 1)]
            faces = []
            for j in range(h):
                for i in range(w):
                    a = j * (w + 1) + i
                    faces += [(a, a + 1, a + w + 2), (a, a + w + 2, a + w + 1)]
            point_bytes = struct.pack("<H", len(pts)) + b"".join(struct.pack("<3f", *p) for p in pts)
            face_bytes = struct.pack("<H", len(faces)) + b"".join(
                struct.pack("<4H", *f, 0) for f in faces)
            mesh = chunk(0x4100, chunk(0x4110, point_bytes), chunk(0x4120, face_bytes))
            objects.append(chunk(0x4000, b"tile%d\0" % len(objects), mesh))
    return chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)), chunk(0x3D3D, *objects))


def step(size):
    # The grid of coloured prisms the tests' CAD builder makes, grown to the size.
    script = ("import { bigStepAssembly } from './testkit/models/cad.js';"
              f"process.stdout.write(bigStepAssembly({size}));")
    return subprocess.run(["node", "--input-type=module", "-e", script], cwd=ROOT, check=True,
                          capture_output=True).stdout


def rhino(size):
    # A 3DM of one mesh sheet written by rhino3dm in Node; openNURBS compresses a mesh's arrays, so
    # the sheet is cut to the size the written file turns out to have.
    cells = cells_for(size, 30)
    script = f"""
import start from "three/examples/jsm/libs/rhino3dm/rhino3dm.module.js";
const rhino = await start();
const doc = new rhino.File3dm();
const mesh = new rhino.Mesh();
const n = {cells};
for (let j = 0; j <= n; j++)
  for (let i = 0; i <= n; i++)
    mesh.vertices().add(i / n, j / n, 0.05 * Math.sin(i * 0.3) * Math.cos(j * 0.2));
for (let j = 0; j < n; j++)
  for (let i = 0; i < n; i++) {{
    const a = j * (n + 1) + i;
    mesh.faces().addTriFace(a, a + 1, a + n + 2);
    mesh.faces().addTriFace(a, a + n + 2, a + n + 1);
  }}
doc.objects().add(mesh, null);
process.stdout.write(doc.toByteArray());
"""
    return subprocess.run(["node", "--input-type=module", "-e", script], cwd=ROOT, check=True,
                          capture_output=True).stdout


FORMATS = {
    "binary.stl": stl_binary,
    "ascii.stl": stl_ascii,
    "sheet.obj": obj,
    "ascii.ply": ply_ascii,
    "binary.ply": ply_binary,
    "sheet.gltf": gltf,
    "sheet.glb": glb,
    "sheet.3mf": three_mf,
    "sheet.amf": amf,
    "zipped.amf": amf_zipped,
    "sheet.off": off,
    "sheet.3ds": tds,
    "sheet.dae": dae,
    "sheet.fbx": fbx,
    "sheet.wrl": vrml,
    "grid.step": step,
    "sheet.3dm": rhino,
}


# --- memory of the program and its web processes -------------------------------------------------

def pss_bytes(root):
    """Summed PSS of the process `root` and all its descendants, in bytes."""
    pss_mb, _ = process_tree.memory_mb(process_tree.tree(root))
    return int(pss_mb * 1024 * 1024)


class PeakSampler(threading.Thread):
    def __init__(self, root, interval=0.05):
        super().__init__(daemon=True)
        self.root, self.interval, self.peak = root, interval, 0
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            self.peak = max(self.peak, pss_bytes(self.root))
            time.sleep(self.interval)

    def stop(self):
        self.done.set()
        self.join()
        return self.peak


IDLE, LOADING = "Drop a model or open a file", "Loading model"
STATUS = "return document.querySelector('.status-line')?.textContent.trim() ?? ''"


def measure(name, content, folder):
    path = folder / name
    path.write_bytes(content)
    with harness.Desktop("memory") as desktop, harness.Viewer(desktop, [], cwd=folder) as viewer:
        viewer.wait_loaded()
        time.sleep(3)
        # Idle once it stops growing (to the nearest 4 MB).
        harness.settle(lambda: pss_bytes(viewer.process.pid) // (4 * MB), 60, 2.0)
        idle = pss_bytes(viewer.process.pid)
        sampler = PeakSampler(viewer.process.pid)
        sampler.start()
        subprocess.run([str(harness.viewer_path()), str(path)], env=desktop.env(), check=True,
                       capture_output=True, timeout=120)
        status = harness.wait_for(
            lambda: (lambda s: s if s not in (IDLE, LOADING) else None)(viewer.eval(STATUS)),
            600, f"{name} to load", interval=0.5)
        time.sleep(2)
        peak = sampler.stop()
    path.unlink()
    return idle, peak, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--megabytes", type=float, default=30.0)
    parser.add_argument("--only", nargs="*", default=list(FORMATS))
    options = parser.parse_args()
    os.environ["VORN_VIEWER"] = str(options.program.resolve())
    size = int(options.megabytes * MB)
    folder = Path(os.environ.get("TMPDIR", "/tmp")) / f"vorn-memory-{os.getpid()}"
    folder.mkdir()
    print(f"{'file':<12} {'size MB':>8} {'idle MB':>8} {'peak MB':>8} {'factor':>7}  status")
    try:
        for name in options.only:
            content = FORMATS[name](size)
            idle, peak, status = measure(name, content, folder)
            factor = (peak - idle) / len(content)
            print(f"{name:<12} {len(content) / MB:8.1f} {idle / MB:8.0f} {peak / MB:8.0f} "
                  f"{factor:7.2f}  {status}", flush=True)
    finally:
        for leftover in folder.iterdir():
            leftover.unlink()
        folder.rmdir()


if __name__ == "__main__":
    main()
