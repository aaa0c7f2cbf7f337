"""open_in_default_app and open_url reach the desktop's real default handlers: the test registers,
in its own XDG folders, handlers for text/plain and https links whose program records what it was
asked to open."""

import stat
from pathlib import Path

import harness
from page_client import invoke

RECORDER = """#!/bin/sh
printf '%s\\n' "$@" >> "{record}"
"""

DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name={name}
Exec={program} {field}
MimeType={mime};
NoDisplay=true
"""


def write_handlers(desktop):
    """Registers the recorders as the defaults; returns the two record files."""
    data = Path(desktop.env()["XDG_DATA_HOME"]) / "applications"
    config = Path(desktop.env()["XDG_CONFIG_HOME"])
    data.mkdir(parents=True, exist_ok=True)
    config.mkdir(parents=True, exist_ok=True)
    records = {}
    defaults = []
    for name, mime, field in [("vorn-e2e-text", "text/plain", "%f"),
                              ("vorn-e2e-link", "x-scheme-handler/https", "%u")]:
        record = desktop.folder / f"{name}.record"
        program = desktop.folder / f"{name}.sh"
        program.write_text(RECORDER.format(record=record))
        program.chmod(program.stat().st_mode | stat.S_IXUSR)
        (data / f"{name}.desktop").write_text(
            DESKTOP_ENTRY.format(name=name, program=program, field=field, mime=mime))
        defaults.append(f"{mime}={name}.desktop")
        records[mime] = record
    (config / "mimeapps.list").write_text("[Default Applications]\n" + "\n".join(defaults) + "\n")
    return records


def recorded(record, count=1):
    """The lines of a record file once it holds `count` of them."""
    return harness.wait_for(
        lambda: (lambda lines: lines if len(lines) >= count else None)(
            record.read_text().splitlines() if record.exists() else []),
        30, f"{count} recorded launches in {record.name}")


class ShellOpen(harness.ViewerSuite):
    desktop_name = "shell-open"
    working_folder = "files"
    bridge_client = True

    @classmethod
    def launch_arguments(cls):
        cls.records = write_handlers(cls.desktop)
        return []

    def setUp(self):
        for record in self.records.values():
            record.unlink(missing_ok=True)

    def test_file_opens_in_its_default_application(self):
        notes = self.desktop.file("my notes.txt", "hello\n")
        self.assertEqual(invoke(self.viewer, "open_in_default_app", {"filePath": str(notes)}),
                         {"ok": True, "value": None})
        self.assertEqual(recorded(self.records["text/plain"]), [str(notes)])

    def test_relative_file_path(self):
        notes = self.desktop.file("relative.txt", "hello\n")
        self.assertEqual(invoke(self.viewer, "open_in_default_app", {"filePath": "relative.txt"}),
                         {"ok": True, "value": None})
        self.assertEqual(recorded(self.records["text/plain"]), [str(notes)])

    def test_link_opens_in_the_default_browser(self):
        for url in ["https://example.com/about?x=1&y=%20z#part", "https://vorn.example/"]:
            with self.subTest(url=url):
                self.records["x-scheme-handler/https"].unlink(missing_ok=True)
                self.assertEqual(invoke(self.viewer, "open_url", {"url": url}),
                                 {"ok": True, "value": None})
                self.assertEqual(recorded(self.records["x-scheme-handler/https"]), [url])

    def test_refusals_launch_nothing(self):
        folder = self.desktop.folder / "files" / "folder.txt"
        folder.mkdir(exist_ok=True)
        cases = [
            ("open_url", {"url": "http://example.com"}, "Only https links can be opened."),
            ("open_url", {"url": "HTTPS://example.com"}, "Only https links can be opened."),
            ("open_url", {"url": ""}, "Only https links can be opened."),
            ("open_in_default_app", {"filePath": ""}, "The original file path is not available."),
            ("open_in_default_app", {"filePath": str(folder)},
             "The original file path is not available."),
            ("open_in_default_app", {"filePath": str(self.files / "gone.txt")},
             "The original file path is not available."),
        ]
        for cmd, args, error in cases:
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(invoke(self.viewer, cmd, args), {"ok": False, "value": error})
        # A real launch afterwards is the only one recorded.
        notes = self.desktop.file("after.txt", "x")
        invoke(self.viewer, "open_in_default_app", {"filePath": str(notes)})
        self.assertEqual(recorded(self.records["text/plain"]), [str(notes)])
        self.assertFalse(self.records["x-scheme-handler/https"].exists())


if __name__ == "__main__":
    harness.main()
