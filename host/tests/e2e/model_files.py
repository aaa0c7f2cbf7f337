"""Model files that the end-to-end tests write themselves: boxes as binary STL and as 3MF
packages."""

import io
import struct
import zipfile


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
