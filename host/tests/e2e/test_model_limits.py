"""Hostile model files against the real program: four small 3MF files that ask for gigabytes
(objects that double at every level, a zip entry that inflates a thousandfold, nested entities in
a document type, a build that lists one object 100,000 times), each made here and second-launched
into the running window. Each ends in a message that names what was too large, adds less than
1 GB to the resident memory of the program and its web processes, and the window then opens the
next file. The peak memory of each is printed."""

import re
import struct
import time
import unittest
import zlib
from pathlib import Path

import harness
from model_files import binary_stl, box_triangles
from process_tree import PeakSampler
from screen_reader import launch_again, shown, wait_screen

GB = 1024 ** 3
MB = 1024 ** 2
BOMB_TIMEOUT = 180.0  # seconds; the refusals are quick, but the machine may be loaded

CORE_NS = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/'
    'package/2006/content-types"><Default Extension="rels" ContentType="application/'
    'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType='
    '"application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>').encode()
RELATIONSHIPS = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.'
    'openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model"'
    ' Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>'
    "</Relationships>").encode()
BOX_MESH = (
    "<mesh><vertices>"
    + "".join(f'<vertex x="{i & 1}" y="{(i >> 1) & 1}" z="{(i >> 2) & 1}"/>' for i in range(8))
    + "</vertices><triangles>"
    + "".join(f'<triangle v1="{a}" v2="{b}" v3="{c}"/>'
              for a, b, c in [(0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4),
                              (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)])
    + "</triangles></mesh>")


# --- the bombs -----------------------------------------------------------------------------------


def model_xml(objects, items, doctype=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n{doctype}'
            f'<model unit="millimeter" xml:lang="en-US" xmlns="{CORE_NS}">'
            f'<resources>{"".join(objects)}</resources><build>{"".join(items)}</build></model>')


def zip_entries(entries):
    """A zip of (name, uncompressed size, CRC-32, deflated bytes) entries, written by hand so
    that an entry's deflate stream can be made without inflating it here first."""
    local, central, offset = bytearray(), bytearray(), 0
    for name, size, crc, data in entries:
        encoded = name.encode()
        header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(data), size,
                             len(encoded), 0) + encoded
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc,
                               len(data), size, len(encoded), 0, 0, 0, 0, 0, offset) + encoded
        local += header + data
        offset += len(header) + len(data)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      offset, 0)
    return bytes(local + central + end)


def deflated(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def package(model):
    """A 3MF package holding `model` as its only model part."""
    entries = [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", RELATIONSHIPS),
               ("3D/3dmodel.model", model.encode())]
    return zip_entries([(name, len(data), zlib.crc32(data), deflated(data))
                        for name, data in entries])


def doubling_components(levels=40):
    """Objects 1 to 39 each hold the next one twice; object 40 is a box: 2^39 boxes in all."""
    objects = [f'<object id="{i}" type="model"><components><component objectid="{i + 1}"/>'
               f'<component objectid="{i + 1}"/></components></object>' for i in range(1, levels)]
    objects.append(f'<object id="{levels}" type="model">{BOX_MESH}</object>')
    return package(model_xml(objects, ['<item objectid="1"/>']))


def inflating_entry(inflated=2200 * MB, declared=None):
    """A model part followed by `inflated` bytes of white space, deflated a megabyte at a time:
    each megabyte is flushed into blocks of its own, so its deflate bytes can be repeated."""
    head = model_xml([f'<object id="1" type="model">{BOX_MESH}</object>'],
                     ['<item objectid="1"/>']).encode()
    chunk = b" " * MB
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = compressor.compress(head) + compressor.flush(zlib.Z_FULL_FLUSH)
    repeated = compressor.compress(chunk) + compressor.flush(zlib.Z_FULL_FLUSH)
    last = compressor.flush(zlib.Z_FINISH)
    count = inflated // MB
    crc = zlib.crc32(head)
    for _ in range(count):
        crc = zlib.crc32(chunk, crc)
    size = len(head) + count * MB
    stream = first + repeated * count + last
    entries = [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", RELATIONSHIPS)]
    return zip_entries([(name, len(data), zlib.crc32(data), deflated(data))
                        for name, data in entries]
                       + [("3D/3dmodel.model", size if declared is None else declared, crc,
                           stream)])


def nested_entities():
    """The "billion laughs": ten levels of entities, each ten of the one before, in a name."""
    entities = ['<!ENTITY lol0 "lol">'] + [
        f'<!ENTITY lol{n} "{f"&lol{n - 1};" * 10}">' for n in range(1, 10)]
    doctype = f"<!DOCTYPE model [{''.join(entities)}]>"
    objects = [f'<object id="1" type="model" name="&lol9;">{BOX_MESH}</object>']
    return package(model_xml(objects, ['<item objectid="1"/>'], doctype))


def many_build_items(count=100_000):
    objects = [f'<object id="1" type="model">{BOX_MESH}</object>']
    return package(model_xml(objects, ['<item objectid="1"/>'] * count))


# --- memory --------------------------------------------------------------------------------------


def process_tree(root):
    """The pid `root` and every process below it: the program's web, network and sandbox
    processes are its descendants."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending += children.get(pid, [])
    return tree


def resident_bytes(root):
    total = 0
    for pid in process_tree(root):
        try:
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


# --- the tests -----------------------------------------------------------------------------------

COPIES = re.compile(r"The 3MF package places [\d,]+ copies of its objects, more than the "
                    r"100,000 this viewer builds, so it cannot be shown\.")
UNPACKS = re.compile(r"The 3MF package unpacks to more than [\d.]+ [MG]B, the most this viewer "
                     r"unpacks from a file of [\d.]+ [KM]B, so it cannot be shown\.")
PAST_DECLARED = re.compile(re.escape(
    "The 3MF package holds an entry that unpacks to more than the size it declares, so it "
    "cannot be shown."))
DOCTYPE = re.compile(re.escape(
    "The 3MF package holds a document type declaration (DOCTYPE), which 3MF files may not "
    "contain, so it cannot be shown."))
ITEMS = re.compile(re.escape(
    "The 3MF build lists 100,000 items, more than the 10,000 this viewer shows, so it cannot be "
    "shown."))

BOMBS = [  # file name, maker, the message it ends in
    ("doubling components.3mf", doubling_components, COPIES),
    ("inflating entry.3mf", inflating_entry, UNPACKS),
    ("inflating entry declared small.3mf", lambda: inflating_entry(declared=4096), PAST_DECLARED),
    ("nested entities.3mf", nested_entities, DOCTYPE),
    ("many build items.3mf", many_build_items, ITEMS),
]


class ModelLimits(harness.ViewerSuite):
    """One running program, shown a box, then each bomb and a good file after it."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("limits").__enter__()
        try:
            cls.box = cls.desktop.file("box.stl", binary_stl(box_triangles(10, 20, 5)))
            cls.viewer = harness.Viewer(cls.desktop, [cls.box],
                                        env={"LANG": "en_US.UTF-8", "LC_ALL": None})
            cls.viewer.wait_loaded()
            wait_screen(cls.viewer, shown("box.stl"), "the launch model")
        except BaseException:
            cls.tearDownClass()
            raise

    def test_each_bomb_ends_in_its_message_and_the_next_file_opens(self):
        for number, (name, make, message) in enumerate(BOMBS):
            with self.subTest(bomb=name):
                bomb = self.desktop.file(name, make())
                # Memory at rest first: the page lets go of the previous load's garbage lazily.
                time.sleep(2)
                before = resident_bytes(self.viewer.process.pid)
                started = time.monotonic()
                with PeakSampler(self.viewer.process.pid, resident_bytes) as memory:
                    code, _ = launch_again(self.desktop, bomb)
                    # The refused file leaves the window naming the model shown before.
                    state = wait_screen(
                        self.viewer,
                        lambda s: not s["spinning"]
                        and s["status"] not in ("Loading model", "Ready"), f"{name} to end",
                        BOMB_TIMEOUT)
                added = memory.peak - before
                print(f"{name}: {bomb.stat().st_size / 1024:.1f} KB file, refused after "
                      f"{time.monotonic() - started:.1f} s; resident memory {before / MB:.0f} MB "
                      f"before, peak {memory.peak / MB:.0f} MB (+{added / MB:.0f} MB)")
                self.assertEqual(code, 0)
                self.assertRegex(state["status"], f"^{message.pattern}$")
                self.assertLess(added, 1 * GB)
                self.assertIsNone(self.viewer.process.poll(), "the viewer ended")

                # The window still opens the next file.
                following = self.desktop.file(f"next {number}.stl",
                                              binary_stl(box_triangles(3, 4, 5)))
                launch_again(self.desktop, following)
                state = wait_screen(self.viewer, shown(following.name), f"{following.name}")
                self.assertEqual(state["stats"]["Bounding box"], "3.000 x 4.000 x 5.000")


if __name__ == "__main__":
    harness.main()
