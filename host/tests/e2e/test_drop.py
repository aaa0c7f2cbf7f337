"""A real drag from another program onto the window: the page's own drop handler receives the
dropped files as File objects it can read, and nothing but really dropped files can be read."""

import hashlib
import time
import unittest

from drags import drag, start_drag_source
from harness import Desktop, Viewer, main, wait_for

# Records, in the page, every drop with the name, size and SHA-256 of each file it carries. The
# listener is an ordinary one in the bubble phase, as the screen's own handler is.
RECORD_DROPS = """
window.__drops = [];
const accept = (event) => event.preventDefault();
document.addEventListener("dragenter", accept);
document.addEventListener("dragover", accept);
document.addEventListener("drop", (event) => {
  event.preventDefault();
  const files = [...event.dataTransfer.files];
  Promise.all(files.map(async (file) => {
    const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
    return {
      name: file.name,
      size: file.size,
      sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join(""),
    };
  })).then((read) => window.__drops.push({files: read, types: [...event.dataTransfer.types]}));
});
return null;
"""

DROP_ROUTE = "/.well-known/vorn-drop/"

TRIANGLE_STL = b"""solid cube
facet normal 0 0 1
outer loop
vertex 0 0 0
vertex 10 0 0
vertex 0 10 0
endloop
endfacet
endsolid cube
"""

FETCH = """
const response = await fetch(%r, {cache: "no-store"});
return {status: response.status, body: await response.text()};
"""


class Drop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop("drop").__enter__()
        cls.viewer = Viewer(cls.desktop).wait_loaded()
        cls.viewer.eval(RECORD_DROPS)
        cls.model = cls.desktop.file("cube.stl", TRIANGLE_STL)
        cls.binary = cls.desktop.file("every byte.bin", bytes(range(256)) * 1024)
        cls.source = start_drag_source(cls.desktop, [cls.model, cls.binary])

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop(cls.source)
        cls.viewer.close()
        cls.desktop.close()

    def fetch(self, path):
        return self.viewer.eval(FETCH % path)

    def test_1_nothing_can_be_read_before_a_drop(self):
        listing = self.fetch(DROP_ROUTE + "files")
        self.assertEqual(listing["status"], 200)
        self.assertIn('"files":[]', listing["body"])
        for path in ("0/0", "1/0", "x/0", "files/0"):
            with self.subTest(path=path):
                self.assertEqual(self.fetch(DROP_ROUTE + path)["status"], 404)

    def test_2_dropped_files_arrive_whole_in_the_page(self):
        drag(self.desktop)
        drops = wait_for(lambda: self.viewer.eval("return window.__drops"), 30, "the drop")
        self.assertEqual(len(drops), 1, drops)
        expected = [
            {"name": path.name, "size": path.stat().st_size,
             "sha256": hashlib.sha256(path.read_bytes()).hexdigest()}
            for path in (self.model, self.binary)
        ]
        self.assertEqual(drops[0]["files"], expected)
        self.assertIn("Files", drops[0]["types"])
        # The screen's own drop handler took the first file as well, and shows it.
        wait_for(lambda: self.viewer.eval("return document.body.innerText.includes('cube.stl')"),
                 30, "the screen to show the dropped file")
        self.desktop.screenshot("drop-received")

        listing = self.fetch(DROP_ROUTE + "files")
        drop_id = int(listing["body"].split('"drop":')[1].split(",")[0])
        self.assertEqual(self.fetch(f"{DROP_ROUTE}{drop_id}/1")["status"], 200)
        for path in (f"{drop_id}/2", f"{drop_id - 1}/0", f"{drop_id}/-1", f"{drop_id}/0x"):
            with self.subTest(path=path):
                self.assertEqual(self.fetch(DROP_ROUTE + path)["status"], 404)

    def test_3_a_drag_that_only_passes_over_leaves_nothing_to_read(self):
        before = self.fetch(DROP_ROUTE + "files")["body"]
        old_id = int(before.split('"drop":')[1].split(",")[0])
        self.viewer.eval("window.__drops = []; return null")
        # Back onto the source, where nothing takes the drop.
        drag(self.desktop, release_at=[(400, 300), (200, 100), (120, 80)], accepted=False)
        time.sleep(2)
        self.assertEqual(self.viewer.eval("return window.__drops"), [])
        listing = self.fetch(DROP_ROUTE + "files")["body"]
        self.assertIn('"files":[]', listing)
        self.assertGreater(int(listing.split('"drop":')[1].split(",")[0]), old_id)
        self.assertEqual(self.fetch(f"{DROP_ROUTE}{old_id}/0")["status"], 404)


if __name__ == "__main__":
    main()
