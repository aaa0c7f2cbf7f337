// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { Color } from "three";
import { importModel } from "../../../viewer/formats/import.js";
import { MAX_PAINT_CODES } from "../../../viewer/limits.js";
import {
  BLUE,
  GREEN,
  PAINT_HALVES,
  RED,
  YELLOW,
  bambuProject,
  filamentColoursProject,
  paintedBambuBox,
  paintedPrusaBox,
  prusaProject,
  twoPlateProject,
} from "../../../../testkit/models/slicer-projects.js";
import { partsAlone } from "../../../../testkit/models/threemf.js";

const NAMES = { [BLUE]: "blue", [RED]: "red", [GREEN]: "green", [YELLOW]: "yellow" };

// The name of the project colour nearest to a three.js colour (vertex colours are stored in
// linear light and come back through float rounding).
function colourName(color) {
  let best = null;
  let distance = Infinity;
  for (const [hex, name] of Object.entries(NAMES)) {
    const other = new Color(hex);
    const d = Math.hypot(color.r - other.r, color.g - other.g, color.b - other.b);
    if (d < distance) [best, distance] = [name, d];
  }
  return distance < 0.01 ? best : color.getHexString();
}

// Per mesh of a part: its material's colour, or the triangles of each vertex colour.
function meshColours(part) {
  const meshes = [];
  part.object.traverse((node) => {
    if (!node.isMesh) return;
    const colours = node.geometry.getAttribute("color");
    if (!colours) {
      meshes.push(colourName(node.material.color));
      return;
    }
    const triangles = {};
    for (let i = 0; i < colours.count; i += 3) {
      const name = colourName(new Color().fromBufferAttribute(colours, i));
      triangles[name] = (triangles[name] ?? 0) + 1;
    }
    meshes.push(triangles);
  });
  return meshes;
}

const summary = (parts) =>
  parts.map((part) => ({
    name: part.name,
    colours: meshColours(part),
    faces: part.stats.faces,
    vertices: part.stats.vertices,
  }));

describe("slicer project colours", () => {
  it("shows each object and part in its filament's colour", async () => {
    const parts = partsAlone(await importModel("colours.3mf", filamentColoursProject()));
    expect(summary(parts)).toEqual([
      { name: "Red box", colours: ["red"], faces: 12, vertices: 8 },
      // The first part has no filament of its own and takes its object's; the second has one.
      { name: "Two parts", colours: ["green", "blue"], faces: 24, vertices: 16 },
    ]);
  });

  it.each([
    ["Bambu Studio", paintedBambuBox, { blue: 12, red: 12 }],
    ["PrusaSlicer", paintedPrusaBox, { green: 12, yellow: 12 }],
  ])(
    "paints the triangles of a %s project, counted as the file's triangles",
    async (_, make, pieces) => {
      const [part] = await importModel("painted.3mf", make());
      expect(summary([part])).toEqual([
        { name: "painted.3mf", colours: [pieces], faces: 12, vertices: 8 },
      ]);
      expect(part.stats.boundingBox).toEqual({ x: 10, y: 10, z: 10 });
    },
  );

  it("colours PrusaSlicer volumes by their own filament or their object's", async () => {
    const project = prusaProject({
      colours: [GREEN, YELLOW, RED],
      objects: [
        {
          name: "Two volumes",
          extruder: 3,
          size: [10, 10, 10],
          volumes: [
            { first: 0, last: 3, extruder: 2 },
            { first: 4, last: 11, extruder: 0 },
          ],
        },
      ],
    });
    const [part] = await importModel("volumes.3mf", project);
    expect(meshColours(part)).toEqual([{ yellow: 4, red: 8 }]);
  });

  it("paints over the filament of the part, and state 0 keeps it", async () => {
    // "0" is state 0 (not painted); "Z" is no paint text and leaves its triangle unpainted.
    const project = bambuProject({
      colours: [BLUE, RED, GREEN],
      objects: [
        {
          name: "Box",
          extruder: 1,
          parts: [
            {
              name: "Body",
              size: [10, 10, 10],
              extruder: 3,
              paint: (t) => ["0", PAINT_HALVES, "Z"][t % 3],
            },
          ],
        },
      ],
    });
    const [part] = await importModel("box.3mf", project);
    // 4 triangles in halves (filament 1 blue, 2 red), 8 whole in the part's green: state 0 and
    // the text that is no paint alike.
    expect(meshColours(part)).toEqual([{ green: 8, blue: 4, red: 4 }]);
  });

  it("refuses paint data past the limit with a message, before drawing any of it", async () => {
    // Each triangle's text is one painted leaf behind a run of codes that are never read: the
    // limit counts the codes, which bound the pieces, before any are made.
    const perTriangle = Math.floor(MAX_PAINT_CODES / 12) + 1;
    const project = bambuProject({
      colours: [BLUE, RED],
      objects: [
        {
          name: "Box",
          parts: [
            { name: "Body", size: [1, 1, 1], paint: () => "0".repeat(perTriangle - 1) + "8" },
          ],
        },
      ],
    });
    await expect(importModel("heavy.3mf", project)).rejects.toMatchObject({
      name: "ModelRefusal",
      message:
        `The 3MF paint data holds ${new Intl.NumberFormat("en-US").format(12 * perTriangle)} ` +
        "codes, more than the 8,000,000 this viewer draws, so it cannot be shown.",
    });
  }, 60000);

  it("leaves a package without slicer files as the 3MF parser shows it", async () => {
    const project = paintedPrusaBox();
    const { unzipSync, zipSync } = await import("fflate");
    const entries = unzipSync(project);
    delete entries["Metadata/Slic3r_PE.config"];
    delete entries["Metadata/Slic3r_PE_model.config"];
    const [part] = await importModel("plain.3mf", zipSync(entries));
    expect(meshColours(part)).toEqual(["ffffff"]);
  });
});

describe("slicer project plates", () => {
  it("lists each plate before its objects and shows the plate's objects where they stand", async () => {
    const parts = await importModel("plates.3mf", twoPlateProject());
    expect(
      parts.map(({ name, plate, onPlate, stats }) => ({
        name,
        plate: plate ?? false,
        onPlate: onPlate ?? false,
        box: stats.boundingBox,
      })),
    ).toEqual([
      { name: "Left plate", plate: true, onPlate: false, box: { x: 10, y: 10, z: 10 } },
      { name: "Cube", plate: false, onPlate: true, box: { x: 10, y: 10, z: 10 } },
      // The second plate has no name; its two objects stand 200 and 240 mm along x.
      { name: "Plate 2", plate: true, onPlate: false, box: { x: 44, y: 10, z: 30 } },
      { name: "Slab", plate: false, onPlate: true, box: { x: 20, y: 10, z: 2 } },
      { name: "Post", plate: false, onPlate: true, box: { x: 4, y: 4, z: 30 } },
    ]);
    expect(meshColours(parts[2])).toEqual(["red", "red"]);
    expect(parts[2].stats).toMatchObject({ vertices: 16, faces: 24 });
  });

  it("keeps the plain list for a project with one plate", async () => {
    const project = bambuProject({
      colours: [BLUE],
      objects: [
        { name: "A", parts: [{ name: "A", size: [1, 1, 1] }] },
        { name: "B", parts: [{ name: "B", size: [2, 2, 2] }] },
      ],
      plates: [{ name: "Only", objects: [0, 1] }],
    });
    const parts = await importModel("one-plate.3mf", project);
    expect(parts[0].whole).toBe(true);
    expect(partsAlone(parts).map((part) => [part.name, part.plate ?? false])).toEqual([
      ["A", false],
      ["B", false],
    ]);
  });
});
