// @vitest-environment jsdom
// The mesh formats read by three.js's loaders and our OFF reader (AMF and Collada need the
// document's XML parser): each generator's box opens with its stats and colour, a damaged file of
// each says so, the XML and zip limits hold, and the format table drives what the UI matches.
import { describe, expect, it } from "vitest";
import { zipSync } from "fflate";
import { fixedUpAxis } from "../../../viewer/up-axis.js";
import { formatOf, isSupportedFile, supportedExtensions } from "../../../formats.js";
import { importModel } from "../../../viewer/formats/import.js";
import { isModelRefusal } from "../../../viewer/limits.js";
import { RHINO_READER_FAILED_MESSAGE } from "../../../viewer/messages.js";
import { EMPTY_STATE_TEXT } from "../../../texts.js";
import {
  DAMAGED_MESH_FILES,
  MESH_FORMAT_FIXTURES,
  amfBox,
  daeBox,
} from "../../../../testkit/models/mesh-formats.js";
import { text } from "../../../../testkit/models/models.js";
import formatTableText from "../../../../formats.json?raw";

const TABLE = JSON.parse(formatTableText);

// The first mesh's colour as the view shows it (sRGB hex): its material's, or its first corner's.
function shownColour(root) {
  let colour = null;
  root.traverse((node) => {
    if (colour || !node.isMesh) return;
    const corners = node.geometry.getAttribute("color");
    if (node.material.vertexColors && corners) {
      colour = node.material.color
        .clone()
        .setRGB(corners.getX(0), corners.getY(0), corners.getZ(0));
    } else {
      colour = node.material.color;
    }
  });
  return colour?.getHexString();
}

// The loaders of AMF and 3DS read colours as linear values, the others as the screen's.
const COLOURS = {
  "box.amf": "f46e6e",
  "box-zipped.amf": "f46e6e",
  "box.off": "28c83c",
  "box.3ds": "6e98f4",
  "box.dae": "e6c81e",
  "box.fbx": "c828d2",
  "box.wrl": "1ec8d2",
};

describe("a box of each mesh format", () => {
  it.each(MESH_FORMAT_FIXTURES.map((fixture) => [fixture.file, fixture]))(
    "%s opens with its stats, colour and normals",
    async (file, fixture) => {
      const [part] = await importModel(file, fixture.bytes());
      const { x, y, z } = part.stats.boundingBox;
      expect([part.stats.vertices, part.stats.faces]).toEqual([fixture.vertices, fixture.faces]);
      // Collada's loader stands the Z-up document up.
      expect([x, y, z].map(Math.round)).toEqual(file.endsWith(".dae") ? [2, 4, 3] : [2, 3, 4]);
      expect(shownColour(part.object)).toBe(COLOURS[file]);
      part.object.traverse((node) => {
        if (node.isMesh && !node.material.flatShading) {
          expect(node.geometry.hasAttribute("normal")).toBe(true);
        }
      });
    },
  );
});

describe("a damaged file of each mesh format", () => {
  const inNode = DAMAGED_MESH_FILES.filter((fixture) => !fixture.inWorker);
  it.each(inNode.map((fixture) => [fixture.file, fixture]))(
    "%s says that it is damaged",
    async (file, fixture) => {
      const error = await importModel(file, fixture.bytes()).catch((failure) => failure);
      expect(error.message.startsWith(fixture.says)).toBe(true);
      expect(error.message).toMatch(/^The \w+ file is damaged \(.+\), so it cannot be shown\.$/);
    },
  );

  it.each([
    ["an FBX of another kind", "x.fbx", text("not an fbx at all\n"), "The FBX file is damaged ("],
    [
      "a VRML 1.0 file",
      "x.wrl",
      text("#VRML V1.0 ascii\nSeparator {}\n"),
      "The VRML file is damaged (",
    ],
    ["a .vrml file of garbage", "x.vrml", text("{{{{"), "The VRML file is damaged ("],
    [
      "an AMF of another root",
      "x.amf",
      text("<?xml version='1.0'?><model/>"),
      "The AMF file is damaged (its XML",
    ],
    ["an empty 3DS", "x.3ds", new Uint8Array(0), "The 3DS file is damaged (it does not begin"],
    ["a 3DS of text", "x.3ds", text("solid box\n"), "The 3DS file is damaged (it does not begin"],
    [
      "a DAE of another root",
      "x.dae",
      text("<?xml version='1.0'?><scene/>"),
      "The DAE file is damaged (",
    ],
    [
      "a zip without an AMF file",
      "x.amf",
      zipSync({ "readme.txt": text("hello") }),
      "The AMF file is damaged (its zip holds no .amf file)",
    ],
  ])("%s says that it is damaged", async (_, file, bytes, start) => {
    const error = await importModel(file, bytes).catch((failure) => failure);
    expect(error.message.slice(0, start.length)).toBe(start);
  });

  it("a 3DM file whose reader cannot start is not called damaged", async () => {
    // Node has no page origin to fetch rhino3dm's files from, so the reader never starts.
    const damaged = DAMAGED_MESH_FILES.find((fixture) => fixture.file === "cut.3dm");
    const error = await importModel("cut.3dm", damaged.bytes()).catch((failure) => failure);
    expect(error.message).toBe(RHINO_READER_FAILED_MESSAGE);
  });
});

describe("the limits of XML and zipped files", () => {
  const withDoctype = (bytes) =>
    text(
      new TextDecoder().decode(bytes).replace("?>", '?>\n<!DOCTYPE x [<!ENTITY a "aaaaaaaaaa">]>'),
    );
  const deep = (bytes, root) =>
    text(
      new TextDecoder()
        .decode(bytes)
        .replace(`<${root}`, `${"<n>".repeat(300)}<${root}`)
        .replace(`</${root}>`, `</${root}>${"</n>".repeat(300)}`),
    );
  it.each([
    [
      "an AMF with a DOCTYPE",
      "x.amf",
      () => withDoctype(amfBox()),
      /^The AMF file holds a document type declaration/,
    ],
    [
      "a DAE with a DOCTYPE",
      "x.dae",
      () => withDoctype(daeBox()),
      /^The DAE file holds a document type declaration/,
    ],
    [
      "an AMF nested 300 deep",
      "x.amf",
      () => deep(amfBox(), "amf"),
      /^The AMF file nests its XML elements more than 256 levels deep/,
    ],
    [
      "a DAE nested 300 deep",
      "x.dae",
      () => deep(daeBox(), "COLLADA"),
      /^The DAE file nests its XML elements more than 256 levels deep/,
    ],
    [
      "a zipped AMF that unpacks past its budget",
      "x.amf",
      () => zipSync({ "bomb.amf": new Uint8Array(20_000_000) }, { level: 9 }),
      /^The zipped AMF file unpacks to more than 16.0 MB, the most this viewer unpacks from a file of [\d.]+ KB, so it cannot be shown\.$/,
    ],
  ])("%s is refused by name of the limit", async (_, file, bytes, message) => {
    const error = await importModel(file, bytes()).catch((failure) => failure);
    expect(isModelRefusal(error)).toBe(true);
    expect(error.message).toMatch(message);
  });
});

describe("the format table drives the UI's matching", () => {
  it.each([
    ["amf", "AMF", "model/x-amf", null, false],
    ["off", "OFF", "model/x-off", null, false],
    ["3ds", "3DS", "image/x-3ds", null, true],
    ["dae", "DAE", "model/vnd.collada+xml", "y", true],
    ["fbx", "FBX", "model/x-fbx", null, true],
    ["wrl", "VRML", "model/vrml", "y", true],
    ["vrml", "VRML", "model/vrml", "y", true],
    ["3dm", "3DM", "model/vnd.3dm", "z", false],
  ])(
    "%s: named %s, typed %s, up axis %s, textures beside it %s",
    (extension, name, type, up, textures) => {
      const record = formatOf(`Part.${extension.toUpperCase()}`);
      expect(record).toMatchObject({ extension, name, mimeType: type, thumbnail: false });
      expect(isSupportedFile(`part.${extension}`)).toBe(true);
      expect(supportedExtensions).toContain(extension);
      expect(fixedUpAxis(`part.${extension}`)).toBe(up);
      expect(record.sideFiles?.includes("texture") ?? false).toBe(textures);
      expect(EMPTY_STATE_TEXT).toContain(extension.toUpperCase());
    },
  );

  it("draws thumbnails of the formats the thumbnailer reads, and of no other", () => {
    const drawn = TABLE.formats
      .filter((format) => format.thumbnail)
      .map((format) => format.extension);
    expect(drawn).toEqual([
      "stl",
      "obj",
      "3mf",
      "ply",
      "gltf",
      "glb",
      "step",
      "stp",
      "iges",
      "igs",
      "brep",
    ]);
    expect(TABLE.formats.every((format) => typeof format.thumbnail === "boolean")).toBe(true);
  });

  it("gives every format a measured or estimated memory factor, with its reason", () => {
    for (const format of TABLE.formats) {
      expect(format.memoryFactor, format.extension).toBeGreaterThan(1);
      expect(format.memoryFactorWhy, format.extension).toMatch(/\w/);
    }
  });

  it("opens every extension of the table with a reader of its own", async () => {
    for (const extension of supportedExtensions) {
      const outcome = await importModel(`part.${extension}`, text("x")).catch((error) => error);
      expect(String(outcome?.message), extension).not.toMatch(/^Unsupported file type/);
    }
  });
});
