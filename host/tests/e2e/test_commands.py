"""The five host commands through the real page bridge: the page's own message handler, the
host's dispatch and the answers evaluated back in the page. Also: what the bridge does with
requests that are not well formed, and that the host keeps serving afterwards."""

import base64
import json
import os
import socket
import unittest

import harness
from page_client import install_client, invoke, send_raw


def model_file(path):
    data = path.read_bytes()
    return {"fileName": path.name, "filePath": str(path),
            "data": base64.b64encode(data).decode("ascii")}


def answer_counts(viewer):
    return viewer.eval("""
        const counts = {};
        for (const id of window.__e2eBridge.answers) counts[id] = (counts[id] ?? 0) + 1;
        return counts;""")


class LaunchModel(unittest.TestCase):
    def test_launch_model_is_delivered_once(self):
        with harness.Desktop("launch-model") as desktop:
            triangle = b"\0" * 80 + (1).to_bytes(4, "little") + bytes(48) + b"\0\0"
            launch = desktop.file("Launch Part.stl", triangle)
            with harness.Viewer(desktop, [launch]) as viewer:
                viewer.wait_loaded()
                # The page asked for it on its own when it mounted; the screen names the file.
                harness.wait_for(
                    lambda: viewer.eval(
                        "return document.body.innerText.includes('Launch Part.stl');"),
                    harness.STARTUP_TIMEOUT, "the launch file's name on the screen")
                install_client(viewer)
                for _ in range(2):
                    self.assertEqual(invoke(viewer, "get_launch_model"),
                                     {"ok": True, "value": None})


class Commands(harness.ViewerSuite):
    """One viewer serves every case: each command leaves no state behind."""

    desktop_name = "commands"
    working_folder = "files"
    bridge_client = True

    def test_read_model_path(self):
        folder = self.files
        part = self.desktop.file("Part.GLB", b"glTF\x02\x00\x00\x00")
        notes = self.desktop.file("notes.txt", "hello")
        empty = self.desktop.file("empty.stl", b"")
        (folder / "cube.stl").mkdir(exist_ok=True)
        viewer = self.viewer
        cases = [
            ({"filePath": str(part)}, {"ok": True, "value": model_file(part)}),
            ({"filePath": "Part.GLB"}, {"ok": True, "value": {**model_file(part),
                                                              "filePath": "Part.GLB"}}),
            ({"filePath": str(empty)}, {"ok": True, "value": model_file(empty)}),
            ({"filePath": str(notes)}, {"ok": False, "value": "Unsupported file type."}),
            ({"filePath": str(folder / "missing.txt")}, {"ok": False, "value": "File not found."}),
            ({"filePath": str(folder / "missing.stl")}, {"ok": False, "value": "File not found."}),
            ({"filePath": str(folder / "cube.stl")}, {"ok": False, "value": "File not found."}),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(invoke(viewer, "read_model_path", args), expected)

    def test_paths_that_are_not_files_are_refused_at_once(self):
        """A pipe without a writer, devices that never end or wait for typing, a socket and a
        folder: each answered at once with a refusal, and the next file reads as before."""
        folder = self.files
        fifo = folder / "pipe.stl"
        if not fifo.exists():
            os.mkfifo(fifo)
        links = {"zero.stl": "/dev/zero", "terminal.obj": "/dev/tty", "pipe-link.glb": str(fifo)}
        for name, target in links.items():
            if not (folder / name).is_symlink():
                (folder / name).symlink_to(target)
        (folder / "models.3mf").mkdir(exist_ok=True)
        listening = socket.socket(socket.AF_UNIX)
        socket_path = folder / "socket.ply"
        if socket_path.exists():
            socket_path.unlink()
        listening.bind(str(socket_path))
        self.addCleanup(listening.close)
        viewer = self.viewer
        invalid = {"ok": False, "value": "Invalid argument (os error 22)"}
        cases = [(fifo, invalid), (socket_path, invalid),
                 (folder / "models.3mf", {"ok": False, "value": "File not found."})]
        cases += [(folder / name, invalid) for name in links]
        for path, expected in cases:
            with self.subTest(path=path.name):
                self.assertEqual(invoke(viewer, "read_model_path", {"filePath": str(path)}),
                                 expected)
        part = self.desktop.file("after.stl", b"solid after\nendsolid after\n")
        self.assertEqual(invoke(viewer, "read_model_path", {"filePath": str(part)}),
                         {"ok": True, "value": model_file(part)})

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_unreadable_file_gives_the_system_text(self):
        locked = self.desktop.file("locked.stl", b"solid x")
        locked.chmod(0)
        viewer = self.viewer
        self.assertEqual(invoke(viewer, "read_model_path", {"filePath": str(locked)}),
                         {"ok": False, "value": "Permission denied (os error 13)"})

    def test_refused_calls_run_no_command(self):
        viewer = self.viewer
        for cmd, args in [("read_model_path", {}), ("read_model_path", {"filePath": 7}),
                          ("open_url", {"url": None}), ("open_in_default_app", {}),
                          ("Read_Model_Path", {"filePath": "x.stl"}), ("no_such_command", {})]:
            with self.subTest(cmd=cmd, args=args):
                result = invoke(viewer, cmd, args)
                self.assertFalse(result["ok"])
                self.assertIsInstance(result["value"], str)
                self.assertNotEqual(result["value"], "File not found.")
        self.assertEqual(invoke(viewer, "open_url", {"url": "http://example.com"}),
                         {"ok": False, "value": "Only https links can be opened."})
        self.assertEqual(invoke(viewer, "open_in_default_app", {"filePath": ""}),
                         {"ok": False, "value": "The original file path is not available."})

    def test_malformed_requests_and_the_host_keeps_running(self):
        viewer = self.viewer
        part = self.desktop.file("p.obj", "v 0 0 0\n")
        answered = [
            '{"id":ID,"kind":"invoke","cmd":',  # cut short
            '{"id":ID,"kind":"dance"}',
            '{"id":ID,"kind":"invoke","cmd":"read_model_path","args":[1]}',
            '{"id":ID,"kind":"invoke"}',
            '{"id":ID,"kind":"listen"}',
            '{"id":ID,"kind":"invoke","cmd":"read_model_path","args":{"filePath":"a\\u0000.stl"}}',
        ]
        for text in answered:
            with self.subTest(text=text[:60]):
                result = send_raw(viewer, text, wait_ms=30000)
                self.assertIsNotNone(result, "no answer")
                self.assertFalse(result["ok"])
                self.assertIsInstance(result["value"], str)
        # Megabytes of text: refused by their size, still answered.
        result = viewer.eval("""
            const text = '{"id":ID,"kind":"invoke","cmd":"open_url","args":{"url":"https://' +
                         "x".repeat(3 << 20) + '"}}';
            const { answer } = window.__e2eBridge.send(null, text);
            return await answer;""")
        self.assertFalse(result["ok"])
        self.assertIsInstance(result["value"], str)
        # Texts without a usable id cannot be answered; they are dropped without harm.
        dropped = ["not json ID", "[ID]", '{"id":"ID","kind":"invoke","cmd":"get_launch_model"}',
                   '{"id":-ID,"kind":"invoke","cmd":"get_launch_model"}', ""]
        for text in dropped:
            with self.subTest(text=text):
                self.assertIsNone(send_raw(viewer, text, wait_ms=500))
        # Values that are not texts never reach the host.
        viewer.eval("""
            for (const value of [42, {id: 5}, null, [1, 2], new Uint8Array(8)])
              window.webkit.messageHandlers.vorn.postMessage(value);
            return true;""")
        self.assertEqual(invoke(viewer, "read_model_path", {"filePath": str(part)}),
                         {"ok": True, "value": model_file(part)})
        self.assertIsNone(viewer.process.poll())
        counts = answer_counts(viewer)
        self.assertTrue(counts)
        self.assertEqual({count for count in counts.values()}, {1}, counts)

    def test_answers_are_matched_to_their_calls(self):
        files = [self.desktop.file(f"m{i}.stl", bytes([i]) * (i * 1000 + 1)) for i in range(6)]
        viewer = self.viewer
        calls = ",".join(
            f'window.__e2eBridge.send({{kind: "invoke", cmd: "read_model_path", '
            f'args: {{filePath: {json.dumps(str(path))}}}}}).answer' for path in files)
        results = viewer.eval(f"return await Promise.all([{calls}]);")
        self.assertEqual(results, [{"ok": True, "value": model_file(path)} for path in files])

    def test_large_files_arrive_whole_and_in_order(self):
        # Long answers travel in pieces ahead of their reply; calls in flight at the same time
        # must each still get exactly their own file.
        first = self.desktop.file("big-one.stl", os.urandom(3 << 20) + b"one")
        small = self.desktop.file("small.obj", b"v 1 2 3\n")
        second = self.desktop.file("big-two.3mf", os.urandom((5 << 20) + 1))
        calls = ",".join(
            f'window.__e2eBridge.send({{kind: "invoke", cmd: "read_model_path", '
            f'args: {{filePath: {json.dumps(str(path))}}}}}).answer'
            for path in (first, small, second))
        results = self.viewer.eval(f"""
            const results = await Promise.all([{calls}]);
            return results.map((r) => ({{ ...r, keys: Object.keys(r.value) }}));""")
        keys = ["fileName", "filePath", "data"]
        expected = [{"ok": True, "value": model_file(path), "keys": keys}
                    for path in (first, small, second)]
        self.assertTrue(results == expected, "a large answer arrived changed")


if __name__ == "__main__":
    harness.main()
