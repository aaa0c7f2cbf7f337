#!/usr/bin/env python3
"""Reads the resources of a Windows executable back with icoutils' wrestool and checks them: a
windowed program; icon group 32512 in US English with six 32-bit PNG images of 32, 16, 24, 48, 64
and 256 pixels in this order; the version block of the given version; a manifest that depends on
Common Controls 6 and says nothing else.

    check_resources.py <wrestool> <program.exe> <version, e.g. 0.1.0>
"""

from __future__ import annotations

import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

US_ENGLISH = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ICON_SIZES = [32, 16, 24, 48, 64, 256]

failures: list[str] = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)


def listing(wrestool: str, program: str) -> list[tuple[int, str, int]]:
    """(type, name, language) of every resource."""
    text = subprocess.run([wrestool, "-l", program], check=True, capture_output=True,
                          text=True).stdout
    entries = []
    for line in text.splitlines():
        match = re.search(r"--type=(\d+) --name=(\S+) --language=(\d+)", line)
        if match:
            entries.append((int(match[1]), match[2], int(match[3])))
    return entries


def extract(wrestool: str, program: str, kind: int, name: str) -> bytes:
    return subprocess.run([wrestool, "-x", "--raw", f"--type={kind}", f"--name={name}", program],
                          check=True, capture_output=True).stdout


def subsystem(program: str) -> int:
    with open(program, "rb") as file:
        data = file.read(4096)
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    check(data[pe_offset:pe_offset + 4] == b"PE\0\0", "not a PE file")
    # The optional header follows the 20-byte file header; Subsystem is at offset 68 in it.
    (value,) = struct.unpack_from("<H", data, pe_offset + 4 + 20 + 68)
    return value


def version_nodes(data: bytes, offset: int = 0) -> tuple[str, bytes, int, list]:
    """One node of a version resource: its key, raw value, type and children."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child = version_nodes(data, position)
        children.append(child)
        (child_length,) = struct.unpack_from("<H", data, position)
        position = (position + child_length + 3) & ~3
    return key, value, kind, children


def text_value(value: bytes) -> str:
    return value.decode("utf-16-le").rstrip("\0")


def check_icons(wrestool: str, program: str, entries: list) -> None:
    groups = [e for e in entries if e[0] == RT_GROUP_ICON]
    check(groups == [(RT_GROUP_ICON, "32512", US_ENGLISH)], f"icon groups: {groups}")
    group = extract(wrestool, program, RT_GROUP_ICON, "32512")
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check((reserved, kind, count) == (0, 1, len(ICON_SIZES)), f"icon group header {kind}, {count}")
    sizes = []
    for index in range(count):
        width, height, _colours, _, _planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * index)
        width, height = width or 256, height or 256
        sizes.append(width)
        check(width == height and bits == 32, f"image {index}: {width}x{height}, {bits} bits")
        image = extract(wrestool, program, RT_ICON, str(icon_id))
        check(len(image) == size, f"image {index}: {len(image)} bytes, the group says {size}")
        check(image.startswith(PNG_SIGNATURE), f"image {index} is not stored as PNG")
        png_width, png_height = struct.unpack_from(">II", image, 16)
        check((png_width, png_height) == (width, height),
              f"image {index}: PNG of {png_width}x{png_height} under a {width} entry")
        check((RT_ICON, str(icon_id), US_ENGLISH) in entries, f"image {index}: not US English")
    check(sizes == ICON_SIZES, f"icon sizes {sizes}")


def check_version(wrestool: str, program: str, entries: list, version: str) -> None:
    blocks = [e for e in entries if e[0] == RT_VERSION]
    check(blocks == [(RT_VERSION, "1", US_ENGLISH)], f"version blocks: {blocks}")
    key, fixed, _, children = version_nodes(extract(wrestool, program, RT_VERSION, "1"))
    check(key == "VS_VERSION_INFO", f"version block key {key!r}")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    check(signature == 0xFEEF04BD, "no fixed version information")
    major, minor, patch = (int(part) for part in version.split("."))
    expected = ((major << 16) | minor, patch << 16)
    check((file_ms, file_ls) == expected, f"file version {file_ms:#x} {file_ls:#x}")
    check((product_ms, product_ls) == expected, f"product version {product_ms:#x} {product_ls:#x}")
    strings = {}
    translations = []
    for child_key, _, _, grandchildren in children:
        if child_key == "StringFileInfo":
            for table_key, _, _, values in grandchildren:
                check(table_key.upper() == "040904B0", f"string table {table_key}")
                strings.update({name: text_value(value) for name, value, _, _ in values})
        elif child_key == "VarFileInfo":
            translations = [struct.unpack_from("<HH", value) for _, value, _, _ in grandchildren]
    check(strings == {
        "CompanyName": "vorn",
        "FileDescription": "VORN 3D Viewer",
        "ProductName": "VORN 3D Viewer",
        "FileVersion": version,
        "ProductVersion": version,
    }, f"version strings {strings}")
    check(translations == [(0x409, 1200)], f"translations {translations}")


def check_manifest(wrestool: str, program: str, entries: list) -> None:
    manifests = [e for e in entries if e[0] == RT_MANIFEST]
    check(manifests == [(RT_MANIFEST, "1", US_ENGLISH)], f"manifests: {manifests}")
    root = ElementTree.fromstring(extract(wrestool, program, RT_MANIFEST, "1"))
    namespace = "{urn:schemas-microsoft-com:asm.v1}"
    children = [child.tag for child in root]
    check(children == [namespace + "dependency"], f"manifest holds {children}")
    identities = root.findall(f"{namespace}dependency/{namespace}dependentAssembly/"
                              f"{namespace}assemblyIdentity")
    check(len(identities) == 1, f"{len(identities)} dependencies")
    if identities:
        attributes = identities[0].attrib
        check(attributes.get("name") == "Microsoft.Windows.Common-Controls"
              and attributes.get("version") == "6.0.0.0"
              and attributes.get("publicKeyToken") == "6595b64144ccf1df",
              f"dependency {attributes}")
    text = ElementTree.tostring(root, encoding="unicode")
    for absent in ("requestedExecutionLevel", "dpiAware", "dpiAwareness"):
        check(absent not in text, f"the manifest sets {absent}")


def main() -> int:
    wrestool, program, version = sys.argv[1:4]
    entries = listing(wrestool, program)
    check(subsystem(program) == 2, "not a windowed (GUI) program")
    check({e[0] for e in entries} == {RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST},
          f"resource types {sorted({e[0] for e in entries})}")
    check_icons(wrestool, program, entries)
    check_version(wrestool, program, entries, version)
    check_manifest(wrestool, program, entries)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{len(entries)} resources read back: icon group 32512, version {version}, manifest")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
