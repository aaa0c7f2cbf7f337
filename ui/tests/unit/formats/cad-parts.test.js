// CAD files (STEP, IGES, BREP) read by OpenCASCADE as the worker reads them, made into the
// viewer's parts: names and colours from the file, an assembly opening whole before its parts, a
// damaged file refused in our own words.
import { createRequire } from "node:module";
import { beforeAll, describe, expect, it } from "vitest";
import { Color, SRGBColorSpace } from "three";
import { importModel } from "../../../viewer/formats/import.js";
import { readCadRecords } from "../../../viewer/formats/cad/cad-records.js";
import { cadObjectsOf } from "../../../viewer/formats/cad/cad-objects.js";
import { DEFAULT_COLOR } from "../../../viewer/formats/default-material.js";
import { cadUnreadableMessage } from "../../../viewer/messages.js";
import { formatOf, fileExtension } from "../../../formats.js";
import { brepBox, igesBox, stepPart, twoPartStep } from "../../../../testkit/models/cad.js";

let occt;
beforeAll(async () => {
  // The library's own notes on what it read stay out of the test's output.
  const quiet = { print: () => {}, printErr: () => {} };
  occt = await createRequire(import.meta.url)("occt-import-js")(quiet);
});

const bytesOf = (text) => new TextEncoder().encode(text);

// The worker's side, done here on the test's thread: the page's import gets the records.
const offPage = {
  parse: async (extension, buffer) => ({
    cad: readCadRecords(occt, extension, new Uint8Array(buffer), formatOf(extension).name).parts,
  }),
};

const hexOf = (rgb) => new Color().setRGB(...rgb, SRGBColorSpace).getHex();

function meshColours(object) {
  const colours = [];
  object.traverse((node) => node.isMesh && colours.push(node.material.color.getHex()));
  return colours;
}

const round = ({ x, y, z }) => [x, y, z].map((value) => Math.round(value * 1e4) / 1e4);

describe("CAD files as parts", () => {
  it.each([
    {
      file: "two.step",
      unit: "mm",
      text: twoPartStep(),
      parts: [
        // The whole assembly first, each block where the assembly places it.
        {
          name: "Model 1",
          whole: true,
          faces: 24,
          box: [50, 20, 40],
          colours: [0xff0000, 0x0000ff],
        },
        { name: "Red block", faces: 12, box: [20, 20, 20], colours: [0xff0000] },
        { name: "Blue block", faces: 12, box: [20, 20, 40], colours: [0x0000ff] },
      ],
    },
    {
      file: "cube.stp",
      unit: "mm",
      text: stepPart({ name: "Green cube", colour: [0, 1, 0], max: [10, 10, 10] }),
      parts: [{ name: "cube.stp", faces: 12, box: [10, 10, 10], colours: [0x00ff00] }],
    },
    {
      // A prism of 24 sides: a part of many faces, tessellated to the file's own planes.
      file: "prism.step",
      unit: "mm",
      text: stepPart({ name: "Prism", sides: 24, max: [10, 10, 5] }),
      parts: [
        { name: "prism.step", faces: 2 * 22 + 24 * 2, box: [10, 10, 5], colours: [DEFAULT_COLOR] },
      ],
    },
    {
      // The six faces of an IGES box are siblings of one name, so they make one part.
      file: "box.igs",
      unit: "mm",
      text: igesBox({ max: [10, 20, 30] }),
      parts: [
        { name: "box.igs", faces: 12, box: [10, 20, 30], colours: Array(6).fill(DEFAULT_COLOR) },
      ],
    },
    {
      file: "box.brep",
      unit: null,
      text: brepBox({ max: [30, 20, 10] }),
      parts: [{ name: "box.brep", faces: 12, box: [30, 20, 10], colours: [DEFAULT_COLOR] }],
    },
  ])("$file opens as its parts", async ({ file, unit, text, parts }) => {
    const opened = await importModel(file, bytesOf(text), { offPage });
    expect(
      opened.map((part) => ({
        name: part.name,
        ...(part.whole && { whole: true }),
        faces: part.stats.faces,
        box: round(part.stats.boundingBox),
        colours: meshColours(part.object),
      })),
    ).toEqual(parts);
    // STEP and IGES come in the tessellation's millimetres; a BREP file holds bare numbers.
    expect(opened.map((part) => part.object.userData.unit ?? null)).toEqual(parts.map(() => unit));
  });

  it.each(["step", "iges", "brep"])(
    "a damaged .%s file is refused in our words",
    async (extension) => {
      const whole = { step: twoPartStep(), iges: igesBox(), brep: brepBox() }[extension];
      const damaged = whole.slice(0, Math.floor(whole.length / 2));
      const name = formatOf(extension).name;
      await expect(
        importModel(`broken.${extension}`, bytesOf(damaged), { offPage }),
      ).rejects.toThrow(cadUnreadableMessage(name));
      await expect(
        importModel(`empty.${extension}`, new Uint8Array(0), { offPage }),
      ).rejects.toThrow(cadUnreadableMessage(name));
    },
  );

  it("draws faces of a colour of their own in it, the rest in the shape's colour", () => {
    const square = {
      name: "Tile",
      colour: [1, 0, 0],
      positions: new Float32Array(12),
      normals: null,
      // Four triangles: the second and third are a face of its own colour.
      index: new Uint32Array([0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3]),
      faces: [{ first: 1, last: 2, colour: [0, 1, 0] }],
    };
    const [group] = cadObjectsOf([{ name: "Tile", meshes: [square] }]);
    const [mesh] = group.children;
    expect(group.name).toBe("Tile");
    expect(mesh.geometry.groups).toEqual([
      { start: 0, count: 3, materialIndex: 0 },
      { start: 3, count: 6, materialIndex: 1 },
      { start: 9, count: 3, materialIndex: 0 },
    ]);
    expect(mesh.material.map((material) => material.color.getHex())).toEqual([
      hexOf([1, 0, 0]),
      hexOf([0, 1, 0]),
    ]);
  });

  it("keeps the CAD extensions in the format table, read in the worker at every size", () => {
    for (const name of ["a.step", "a.STP", "a.iges", "a.igs", "a.brep"]) {
      expect(formatOf(name), name).toMatchObject({ parsedOffPage: true, cad: true });
    }
    expect(fileExtension("a.STP")).toBe("stp");
  });
});
