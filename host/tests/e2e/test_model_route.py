"""The road of a model file's raw bytes in the real program: the three commands that answer a
model file answer, when asked `byRoute`, the one-time route of its bytes, which the page fetches
from its own origin. The bytes that come that way are those of the base64 record, byte for byte
(a differential test over files of every kind of content); the screen shows the same figures
whichever thread fetched them; and the route refuses a wrong token, a second request, another
file, a file changed since, and a route superseded by a newer one."""


import harness
from model_files import filled_box_stl
from page_client import invoke
from screen_reader import expected_stats, launch_again, shown, wait_screen

# Runs in the page: the SHA-256 and length of `bytes`, as hex and number.
DIGEST = """
const digest = async (bytes) => ({
  length: bytes.byteLength,
  sha256: [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))]
    .map((b) => b.toString(16).padStart(2, "0")).join(""),
});
"""

# Both roads in the page: the record's base64 decoded, and the route's bytes fetched.
BOTH_ROADS = DIGEST + """
const ask = (args) => new Promise((resolve) => {
  const { answer } = window.__e2eBridge.send({ kind: "invoke", cmd: "read_model_path", args });
  answer.then(resolve);
});
const record = await ask({ filePath: PATH });
const routed = await ask({ filePath: PATH, byRoute: true });
if (!record.ok || !routed.ok) return { record, routed };
const text = atob(record.value.data);
const decoded = Uint8Array.from(text, (c) => c.charCodeAt(0));
const response = await fetch(routed.value.route, { cache: "no-store" });
const fetched = await response.arrayBuffer();
return {
  names: [record.value.fileName, routed.value.fileName, record.value.filePath,
          routed.value.filePath],
  size: routed.value.size,
  status: response.status,
  record: await digest(decoded),
  routed: await digest(fetched),
};
"""

# Runs in the page: one request of `url`: its status, and its body's text (a refusal) or digest.
FETCH = DIGEST + """
const response = await fetch(URL, { cache: "no-store" });
if (!response.ok) return { status: response.status, text: await response.text() };
return { status: response.status, ...(await digest(await response.arrayBuffer())) };
"""

NO_ROUTE = "No such model route."
CHANGED = "The file changed while it was being opened. Open it again."


def ascii_stl(count):
    facets = "".join(
        f"facet normal 0 0 1\n outer loop\n  vertex {i} 0 0\n  vertex {i + 1} 0 0\n"
        f"  vertex {i} 1 0\n endloop\nendfacet\n" for i in range(count))
    return f"solid ascii\n{facets}endsolid ascii\n".encode()


class ModelRoute(harness.ViewerSuite):
    desktop_name = "model-route"
    bridge_client = True

    def fetch(self, url):
        return self.viewer.eval(FETCH.replace("URL", repr(url)))

    def route_of(self, path):
        answer = invoke(self.viewer, "read_model_path", {"filePath": str(path), "byRoute": True})
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def test_the_route_brings_the_bytes_of_the_record(self):
        files = {
            "binary.stl": filled_box_stl(2, 3, 4, 2000),
            "ascii.stl": ascii_stl(50),
            "every byte.ply": bytes(range(256)) * 64,
            "empty.obj": b"",
            "Ünïcödé name.obj": "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n".encode(),
            # Big enough that the body comes in many pieces.
            "big.stl": filled_box_stl(1, 1, 1, 120_000),
        }
        for name, content in files.items():
            with self.subTest(name):
                path = self.desktop.file(name, content)
                result = self.viewer.eval(BOTH_ROADS.replace("PATH", repr(str(path))))
                self.assertEqual(result.get("status"), 200, result)
                self.assertEqual(result["names"], [name, name, str(path), str(path)])
                self.assertEqual(result["size"], len(content))
                self.assertEqual(result["routed"], result["record"])
                self.assertEqual(result["routed"]["length"], len(content))

    def test_a_route_serves_its_file_once_and_nothing_else(self):
        path = self.desktop.file("once.stl", filled_box_stl(1, 1, 1, 12))
        route = self.route_of(path)["route"]
        self.assertTrue(route.startswith("/.well-known/vorn-model/"), route)
        token = route.rsplit("/", 1)[1]
        self.assertEqual(len(token), 32)
        cases = [
            ("a wrong token", "/.well-known/vorn-model/" + "0" * 32, 403, NO_ROUTE),
            ("another file under the route", route + "/other.stl", 403, NO_ROUTE),
            ("the token and more", route + "0", 403, NO_ROUTE),
            ("the token cut short", route[:-1], 403, NO_ROUTE),
            ("the route", route, 200, None),
            ("the route used twice", route, 403, NO_ROUTE),
        ]
        for what, url, status, text in cases:
            with self.subTest(what):
                answer = self.fetch(url)
                self.assertEqual(answer["status"], status, answer)
                if text is not None:
                    self.assertEqual(answer["text"], text)
                else:
                    self.assertEqual(answer["length"], path.stat().st_size)

    def test_a_newer_route_supersedes_the_one_before(self):
        first = self.desktop.file("first.stl", filled_box_stl(1, 1, 1, 12))
        second = self.desktop.file("second.stl", filled_box_stl(1, 1, 1, 24))
        old = self.route_of(first)["route"]
        new = self.route_of(second)["route"]
        self.assertNotEqual(old, new)
        self.assertEqual(self.fetch(old), {"status": 403, "text": NO_ROUTE})
        self.assertEqual(self.fetch(new)["length"], second.stat().st_size)

    def test_a_file_changed_since_the_offer_is_refused(self):
        path = self.desktop.file("changing.stl", filled_box_stl(1, 1, 1, 12))
        for what, change in [
            ("grown", lambda: path.write_bytes(path.read_bytes() + b"more")),
            ("replaced by another file", lambda: path.write_bytes(filled_box_stl(2, 2, 2, 24))),
        ]:
            with self.subTest(what):
                route = self.route_of(path)["route"]
                change()
                self.assertEqual(self.fetch(route), {"status": 409, "text": CHANGED})
                # Used up by the refused request.
                self.assertEqual(self.fetch(route), {"status": 403, "text": NO_ROUTE})

    def test_the_refusals_before_the_route_keep_their_texts(self):
        folder = self.desktop.folder / "files" / "folder.stl"
        folder.mkdir(parents=True, exist_ok=True)
        notes = self.desktop.file("notes.txt", "x")
        cases = [
            ("missing", self.desktop.folder / "gone.stl", "File not found."),
            ("a folder", folder, "File not found."),
            ("unsupported", notes, "Unsupported file type."),
        ]
        for what, path, text in cases:
            with self.subTest(what):
                answer = invoke(self.viewer, "read_model_path",
                                {"filePath": str(path), "byRoute": True})
                self.assertEqual(answer, {"ok": False, "value": text})

    # The screen's own loads take the route: a big STL (fetched and parsed by the worker) and a
    # small one (fetched by the page) show their figures.
    def test_the_screen_shows_files_that_came_by_route(self):
        for name, faces in [("worker.stl", 30_000), ("page.stl", 12)]:
            with self.subTest(name):
                path = self.desktop.file(name, filled_box_stl(2, 3, 4, faces))
                code, _ = launch_again(self.desktop, path)
                self.assertEqual(code, 0)
                state = wait_screen(self.viewer, shown(name), f"{name} shown")
                self.assertEqual(state["stats"],
                                 expected_stats(self.viewer, faces * 3, faces, "2.000 x 3.000 x 4.000"))


if __name__ == "__main__":
    harness.main()
