"""The whole screen against the real program: a model given at start, a model forwarded by a
second launch, a multi-model 3MF and its list, and broken files that leave the model shown before
on the canvas. What the page shows is read through the probe; screenshots go to
test-artifacts/e2e/.

The helpers here (fixture writers, the screen reader, real clicks, canvas comparison) are shared
with test_screen_input.py."""

import io
import struct
import subprocess
import time
import unittest
import zipfile

import harness

TITLE = "VORN 3D Viewer"
LOAD_TIMEOUT = 120.0  # seconds; software rendering on a machine shared by many builds

# --- fixtures the tests write themselves ---------------------------------------------------------


def box_triangles(sx, sy, sz, origin=(0.0, 0.0, 0.0)):
    """The 12 triangles of an axis-aligned box of size sx, sy, sz from `origin`."""
    ox, oy, oz = origin
    corner = [(ox + sx * (i & 1), oy + sy * ((i >> 1) & 1), oz + sz * ((i >> 2) & 1))
              for i in range(8)]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    triangles = []
    for a, b, c, d in quads:
        triangles += [(corner[a], corner[b], corner[c]), (corner[a], corner[c], corner[d])]
    return triangles


def binary_stl(triangles):
    """A binary STL: 80-byte header, triangle count, then normal, three corners and attribute."""
    out = bytearray(b"written by the screen tests".ljust(80, b" "))
    out += struct.pack("<I", len(triangles))
    for triangle in triangles:
        out += struct.pack("<3f", 0.0, 0.0, 0.0)
        for point in triangle:
            out += struct.pack("<3f", *point)
        out += struct.pack("<H", 0)
    return bytes(out)


def filled_box_stl(sx, sy, sz, faces, origin=(0.0, 0.0, 0.0)):
    """A box of the given size made of exactly `faces` triangles: its 12 sides and small ones
    inside it, which change the counts but not the bounding box."""
    triangles = box_triangles(sx, sy, sz, origin)
    ox, oy, oz = origin
    cx, cy, cz = ox + sx / 2, oy + sy / 2, oz + sz / 2
    for i in range(faces - len(triangles)):
        step = (i % 50) * 0.01
        triangles.append(((cx + step, cy, cz), (cx + step + 0.1, cy, cz), (cx, cy + 0.1, cz)))
    return binary_stl(triangles)


def three_mf(objects):
    """A 3MF package with one build item per object; `objects` is a list of (name, boxes), each
    box (sx, sy, sz, origin). Returns the zip bytes."""
    resources = []
    for number, (name, boxes) in enumerate(objects, start=1):
        vertices, triangles = [], []
        for sx, sy, sz, (ox, oy, oz) in boxes:
            base = len(vertices)
            vertices += [(ox + sx * (i & 1), oy + sy * ((i >> 1) & 1), oz + sz * ((i >> 2) & 1))
                         for i in range(8)]
            for a, b, c, d in [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3),
                               (0, 4, 6, 2), (1, 3, 7, 5)]:
                triangles += [(base + a, base + b, base + c), (base + a, base + c, base + d)]
        vertex_xml = "".join(f'<vertex x="{x}" y="{y}" z="{z}"/>' for x, y, z in vertices)
        triangle_xml = "".join(f'<triangle v1="{a}" v2="{b}" v3="{c}"/>' for a, b, c in triangles)
        resources.append(f'<object id="{number}" name="{name}" type="model"><mesh>'
                         f"<vertices>{vertex_xml}</vertices><triangles>{triangle_xml}</triangles>"
                         "</mesh></object>")
    items = "".join(f'<item objectid="{n}"/>' for n in range(1, len(objects) + 1))
    model = ('<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xml:lang="en-US" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">'
             f'<resources>{"".join(resources)}</resources><build>{items}</build></model>')
    content_types = (
        '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/'
        'package/2006/content-types"><Default Extension="rels" ContentType="application/'
        'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType='
        '"application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>')
    relationships = (
        '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.'
        'openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model"'
        ' Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>'
        "</Relationships>")
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", content_types)
        package.writestr("_rels/.rels", relationships)
        package.writestr("3D/3dmodel.model", model)
    return buffer.getvalue()


# --- reading and driving the screen --------------------------------------------------------------

READ_SCREEN = """
const text = (node) => (node ? node.textContent.replace(/\\s+/g, " ").trim() : null);
const one = (selector) => text(document.querySelector(selector));
const stats = {};
for (const row of document.querySelectorAll(".stats-panel dl > div")) {
  stats[text(row.querySelector("dt"))] = text(row.querySelector("dd"));
}
const open = document.querySelector(".topbar .primary-button");
return {
  subtitle: one(".brand p"),
  status: one(".status-line"),
  spinning: document.querySelector(".status-line .spin") !== null,
  openLabel: text(open),
  openDisabled: open ? open.disabled : null,
  stats: Object.keys(stats).length ? stats : null,
  panelEmpty: one(".stats-panel .panel-empty"),
  count: one(".model-list .count"),
  models: [...document.querySelectorAll(".model-list li button")].map((button) => ({
    name: text(button.querySelector(".model-name")),
    verts: text(button.querySelector(".model-verts")),
    active: button.classList.contains("active"),
  })),
  recovery: one(".recovery-box p"),
  recoveryButton: one(".recovery-box button"),
  emptyState: document.querySelector(".empty-state") !== null,
  dragging: document.querySelector(".viewer-shell.dragging") !== null,
};
"""


def read_screen(viewer):
    return viewer.eval(READ_SCREEN)


def wait_screen(viewer, predicate, what, timeout=LOAD_TIMEOUT):
    """Reads the screen until `predicate` holds for it; the failure names the last state seen."""
    last = {}

    def check():
        last["state"] = read_screen(viewer)
        return last["state"] if predicate(last["state"]) else None

    try:
        return harness.wait_for(check, timeout, what, interval=0.25)
    except AssertionError as error:
        raise AssertionError(f"{error}; the screen showed {last.get('state')}") from None


def shown(file_name, status="Ready"):
    """A predicate: the file is shown, loaded, with `status`."""
    return lambda s: (s["subtitle"] == file_name and s["status"] == status
                      and not s["spinning"] and s["stats"] is not None)


def page_count(viewer, number):
    """The number as the page's own default-locale formatter writes it."""
    return viewer.eval(f"return new Intl.NumberFormat().format({number});")


def expected_stats(viewer, vertices, faces, box):
    return {"Vertices": page_count(viewer, vertices), "Faces": page_count(viewer, faces),
            "Bounding box": box}


def save_screenshot(desktop, name, quiet=1.5, timeout=45.0):
    """Saves test-artifacts/e2e/<name>.png once the screen has caught up with the page: the
    compositor paints a while after the page changes (seconds on a loaded machine), so
    screenshots are taken until none has changed for `quiet` seconds. A screen that keeps
    moving for `timeout` seconds is saved as it is."""
    folder = harness.artifacts_dir() / "e2e"
    folder.mkdir(parents=True, exist_ok=True)
    previous = folder / f"{name}-previous.png"
    deadline = time.monotonic() + timeout
    path = desktop.screenshot(f"e2e/{name}")
    since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < quiet:
        path.replace(previous)
        time.sleep(0.3)
        path = desktop.screenshot(f"e2e/{name}")
        if difference(previous, path) > 0.0005:
            since = time.monotonic()
    previous.unlink(missing_ok=True)
    return path


def wait_painted(desktop, name, box, reference, timeout=60.0):
    """Screenshots until the region `box` no longer looks like the crop `reference` (the screen
    has painted a change there); saves and returns the screenshot."""
    deadline = time.monotonic() + timeout
    while True:
        shot = desktop.screenshot(f"e2e/{name}")
        region = crop(shot, box, f"{name}-region")
        if difference(reference, region) > 0.02:
            return shot
        if time.monotonic() > deadline:
            raise AssertionError(f"the screen did not show the change within {timeout:.0f} s "
                                 f"({name}.png)")
        time.sleep(0.5)


class Pointer:
    """Real pointer input on the page: finds where the page's client area sits on the screen by
    moving the X pointer and reading the page's own mousemove coordinates."""

    RECORD = """
    if (!window.__e2ePointer) {
      window.__e2ePointer = { seen: null };
      document.addEventListener("mousemove", (event) => {
        window.__e2ePointer.seen = [event.clientX, event.clientY];
      }, { capture: true });
    }
    window.__e2ePointer.seen = null;
    return true;
    """

    def __init__(self, viewer, probe_at=(620, 420)):
        self.viewer = viewer
        self.desktop = viewer.desktop
        viewer.eval(self.RECORD)
        x, y = probe_at
        self.desktop.xdotool("mousemove", x - 15, y - 15, "sleep", 0.2, "mousemove", x, y)
        harness.wait_for(lambda: viewer.eval("return window.__e2ePointer.seen"), 30,
                         "the page to see the pointer")
        client = harness.settle(lambda: viewer.eval("return window.__e2ePointer.seen"))
        self.offset = (x - client[0], y - client[1])

    def rect(self, selector, index=0):
        """The element's box in screen pixels: x, y, width, height."""
        box = self.viewer.eval(f"""
            const node = document.querySelectorAll({selector!r})[{index}];
            if (!node) return null;
            const r = node.getBoundingClientRect();
            return [r.left, r.top, r.width, r.height];""")
        if box is None:
            raise AssertionError(f"no element {selector} [{index}] on the page")
        return (round(box[0] + self.offset[0]), round(box[1] + self.offset[1]),
                round(box[2]), round(box[3]))

    def hover(self, selector, index=0):
        x, y, width, height = self.rect(selector, index)
        self.desktop.xdotool("mousemove", x + width // 2, y + height // 2, "sleep", 0.2)

    def click(self, selector, index=0):
        self.hover(selector, index)
        self.desktop.xdotool("click", 1)


def crop(path, box, name):
    """Cuts `box` (x, y, width, height) out of a screenshot into test-artifacts/e2e/<name>.png."""
    x, y, width, height = box
    out = harness.artifacts_dir() / "e2e" / f"{name}.png"
    result = subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{x}+{y}",
                             "+repage", str(out)], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"convert failed: {result.stderr.strip()}")
    return out


def difference(first, second):
    """Normalised root-mean-square difference of two images of one size, 0 (same) to 1."""
    result = subprocess.run(["compare", "-metric", "RMSE", str(first), str(second), "null:"],
                            capture_output=True, text=True, timeout=60)
    if result.returncode not in (0, 1):
        raise AssertionError(f"compare failed: {result.stderr.strip()}")
    return float(result.stderr.split("(")[1].split(")")[0])


def launch_again(desktop, *args, cwd=None):
    """Runs a second launch of the program to its end; returns (exit code, seconds)."""
    started = time.monotonic()
    result = subprocess.run([str(harness.viewer_path()), *map(str, args)], cwd=cwd,
                            env=desktop.env(), capture_output=True, text=True, timeout=120)
    return result.returncode, time.monotonic() - started


# --- the tests -----------------------------------------------------------------------------------


class Screen(harness.ViewerSuite):
    """One running program, fed in turn by its launch argument and by second launches."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("screen").__enter__()
        try:
            # 400 faces so that the counts need a grouping separator in an English locale.
            cls.launch_model = cls.desktop.file(
                "launch box.stl", filled_box_stl(10, 20, 5, faces=400, origin=(-3, 1, 2)))
            # An English locale, so that counts are grouped (the C locale groups nothing).
            cls.viewer = harness.Viewer(cls.desktop, [cls.launch_model],
                                        env={"LANG": "en_US.UTF-8", "LC_ALL": None})
            cls.viewer.wait_loaded()
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        self.assertIsNone(self.viewer.process.poll(), "the viewer ended")

    def show_by_second_launch(self, path):
        code, seconds = launch_again(self.desktop, path)
        print(f"second launch with {path.name}: exit {code} after {seconds:.2f} s")
        self.assertEqual(code, 0)
        return seconds

    def test_1_launch_model_is_shown_with_its_stats(self):
        state = wait_screen(self.viewer, shown("launch box.stl"), "the launch model")
        save_screenshot(self.desktop, "screen-1-launch-model")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 1200, 400, "10.000 x 20.000 x 5.000"))
        self.assertEqual(state["stats"]["Vertices"], "1,200")
        self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))
        self.assertEqual(state["models"], [])  # one model: no list
        self.assertIsNone(state["count"])
        self.assertFalse(state["emptyState"])
        self.assertIsNone(state["recovery"])

    def test_2_second_launch_shows_its_model_in_the_same_window(self):
        wait_screen(self.viewer, shown("launch box.stl"), "the launch model")
        other = self.desktop.file("Other Part.STL", filled_box_stl(30, 5, 7.5, faces=12))
        self.show_by_second_launch(other)
        state = wait_screen(self.viewer, shown("Other Part.STL"), "the forwarded model")
        save_screenshot(self.desktop, "screen-2-second-launch")
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 36, 12, "30.000 x 5.000 x 7.500"))
        self.assertEqual(len(self.desktop.find_windows(TITLE)), 1)

    def test_3_several_models_are_listed_and_picked(self):
        package = self.desktop.file("three parts.3mf", three_mf([
            ("Wide", [(40, 10, 10, (0, 0, 0))]),
            ("Tall", [(5, 6, 30, (2, 2, 2))]),
            ("  Pair  ", [(1, 2, 3, (0, 0, 0)), (1, 2, 3, (9, 0, 0))]),
        ]))
        self.show_by_second_launch(package)
        state = wait_screen(self.viewer, shown("three parts.3mf", "Ready · 3 models"),
                            "the three models")
        save_screenshot(self.desktop, "screen-3-three-models")
        self.assertEqual(state["count"], "3")
        self.assertEqual(state["models"], [
            {"name": "Wide", "verts": "8", "active": True},
            {"name": "Tall", "verts": "8", "active": False},
            {"name": "Pair", "verts": "16", "active": False},
        ])
        self.assertEqual(state["stats"],
                         expected_stats(self.viewer, 8, 12, "40.000 x 10.000 x 10.000"))

        pointer = Pointer(self.viewer)
        cases = [  # entry clicked, stats then shown
            (2, expected_stats(self.viewer, 16, 24, "10.000 x 2.000 x 3.000")),
            (1, expected_stats(self.viewer, 8, 12, "5.000 x 6.000 x 30.000")),
            (1, expected_stats(self.viewer, 8, 12, "5.000 x 6.000 x 30.000")),  # already active
            (0, expected_stats(self.viewer, 8, 12, "40.000 x 10.000 x 10.000")),
        ]
        for index, stats in cases:
            with self.subTest(click=index):
                pointer.click(".model-list li button", index)
                state = wait_screen(
                    self.viewer,
                    lambda s: [m["active"] for m in s["models"]] == [i == index for i in range(3)]
                    and s["stats"] == stats, f"entry {index} to be shown")
                self.assertEqual(state["status"], "Ready · 3 models")
                self.assertEqual(state["subtitle"], "three parts.3mf")
                save_screenshot(self.desktop, f"screen-3-picked-{index}")

    def painted(self, name, boxes):
        """Crops of `boxes` (name -> screen box) from a screenshot taken once the screen rests."""
        shot = save_screenshot(self.desktop, name)
        return {part: crop(shot, box, f"{name}-{part}") for part, box in boxes.items()}

    def assert_kept(self, before, after, what):
        """The screen has painted the failure (its status line changed) and the canvas still
        draws the model shown before."""
        status_change = difference(before["status"], after["status"])
        canvas_change = difference(before["canvas"], after["canvas"])
        print(f"after {what}: status line difference {status_change:.5f}, "
              f"canvas difference {canvas_change:.5f}")
        self.assertGreater(status_change, 0.01, "the failure never reached the screen")
        self.assertLess(canvas_change, 0.002, "the canvas no longer shows the model")

    def test_4_broken_files_keep_the_model_shown_before(self):
        reference_model = self.desktop.file("kept.stl", filled_box_stl(10, 20, 5, faces=12))
        self.show_by_second_launch(reference_model)
        wait_screen(self.viewer, shown("kept.stl"), "the model to keep")
        pointer = Pointer(self.viewer)
        boxes = {"canvas": pointer.rect(".viewport"), "status": pointer.rect(".status-line")}
        before = self.painted("screen-4-before", boxes)

        cases = [  # file name, bytes, a piece of the expected status line
            ("broken.stl", bytes(range(7, 17)), None),
            ("garbage.glb", b"\x00\x13not a binary glTF at all" * 8, "JSON"),
        ]
        for name, content, message_part in cases:
            with self.subTest(file=name):
                broken = self.desktop.file(name, content)
                self.show_by_second_launch(broken)
                state = wait_screen(
                    self.viewer, lambda s: s["subtitle"] == name and not s["spinning"]
                    and s["status"] not in ("Loading model", "Ready"), f"{name} to fail")
                print(f"{name}: {state['status']}")
                # The message replaces the status; the failed load leaves no stats and no list,
                # and the file's name stays in the subtitle.
                self.assertTrue(state["status"])
                if message_part:
                    self.assertIn(message_part, state["status"])
                self.assertIsNone(state["stats"])
                self.assertEqual(state["panelEmpty"], "No model loaded")
                self.assertEqual(state["models"], [])
                self.assertIsNone(state["recovery"])  # no 3MF advice for these
                self.assertEqual((state["openLabel"], state["openDisabled"]), ("Open", False))
                self.assert_kept(before, self.painted(f"screen-4-failed-{name}", boxes), name)

        # A broken 3MF gets the advice and, as its path is known, the button to open it elsewhere.
        broken = self.desktop.file("broken.3mf", b"PK\x03\x04 this is no zip")
        self.show_by_second_launch(broken)
        state = wait_screen(self.viewer, lambda s: s["recovery"] is not None, "the 3MF advice")
        self.assertEqual(state["status"], "This 3MF uses a multi-part/project structure that "
                         "this lightweight viewer cannot fully read yet.")
        self.assertEqual(state["recovery"], "Open it in a slicer such as Bambu Studio, "
                         "OrcaSlicer, PrusaSlicer, Cura, or Windows 3D Builder.")
        self.assertEqual(state["recoveryButton"], "Open in default app")
        self.assertEqual(state["subtitle"], "broken.3mf")
        self.assertIsNone(state["stats"])
        self.assert_kept(before, self.painted("screen-4-failed-3mf", boxes), "broken.3mf")

        # The comparison does tell models apart: another model changes the canvas.
        other = self.desktop.file("slab.stl", filled_box_stl(40, 4, 1, faces=12))
        self.show_by_second_launch(other)
        state = wait_screen(self.viewer, shown("slab.stl"), "the next model")
        self.assertIsNone(state["recovery"])
        changed = harness.wait_for(
            lambda: (lambda c: c if difference(before["canvas"], c["canvas"]) > 0.01 else None)(
                self.painted("screen-4-next-model", boxes)), 90, "the next model on the canvas")
        change = difference(before["canvas"], changed["canvas"])
        print(f"after another model: canvas difference {change:.5f}")

if __name__ == "__main__":
    harness.main()
