// @vitest-environment jsdom
// A 3MF of several parts opens as its whole build: one part listed first that holds every object
// where the build places them, with their summed counts and the whole build's box, followed by
// each part alone.
import { describe, expect, it } from "vitest";
import { Box3 } from "three";
import { importModel } from "../../../viewer/formats/import.js";
import {
  meshObject,
  modelXml,
  relationships,
  zipPackage,
  CONTENT_TYPES,
} from "../../../../testkit/models/threemf.js";
import { twoPlateProject } from "../../../../testkit/models/slicer-projects.js";

// A 10 x 10 x 10 cube at the origin and a 4 x 4 x 20 post that the build moves 30 along X and
// 5 along Y.
function cubeAndPost(unit = "millimeter") {
  const model = modelXml({
    objects: [meshObject(1, [10, 10, 10], "Cube"), meshObject(2, [4, 4, 20], "Post")],
    items: ['objectid="1"', 'objectid="2" transform="1 0 0 0 1 0 0 0 1 30 5 0"'],
  }).replace('unit="millimeter"', `unit="${unit}"`);
  return zipPackage([
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    ["3D/3dmodel.model", model],
  ]);
}

// The box of each mesh of `object` in the file's own axes (X, Y, Z as the file writes them).
function meshBoxes(object) {
  object.updateMatrixWorld(true);
  const boxes = [];
  object.traverse((node) => {
    if (!node.isMesh) return;
    const box = new Box3().setFromObject(node);
    // The part stands Z-up in the Y-up scene: the scene's Y is the file's Z, its -Z the file's Y.
    const corners = [box.min.x, -box.max.z, box.min.y, box.max.x, -box.min.z, box.max.y];
    boxes.push(corners.map((value) => Math.round(value * 1e6) / 1e6 + 0));
  });
  return boxes;
}

describe("the whole build", () => {
  it("comes first, with every object where the build places it and the summed stats", async () => {
    const parts = await importModel("pair.3mf", cubeAndPost());
    expect(parts.map((part) => [part.name, part.whole === true])).toEqual([
      ["Model 1", true],
      ["Cube", false],
      ["Post", false],
    ]);
    const [whole, cube, post] = parts;
    expect(whole.stats).toEqual({
      vertices: cube.stats.vertices + post.stats.vertices,
      faces: cube.stats.faces + post.stats.faces,
      boundingBox: { x: 34, y: 10, z: 20 },
    });
    expect(meshBoxes(whole.object)).toEqual([
      [0, 0, 0, 10, 10, 10],
      [30, 5, 0, 34, 9, 20],
    ]);
    // Each part alone stays where it was: at its own origin.
    expect(post.stats.boundingBox).toEqual({ x: 4, y: 4, z: 20 });
    expect(meshBoxes(post.object)).toEqual([[0, 0, 0, 4, 4, 20]]);
    // The copies share what they draw with the parts.
    const geometries = (object) => {
      const list = [];
      object.traverse((node) => node.isMesh && list.push(node.geometry));
      return list;
    };
    expect(geometries(whole.object)).toEqual([
      ...geometries(cube.object),
      ...geometries(post.object),
    ]);
  });

  it("carries the file's unit, for its readings", async () => {
    const [whole] = await importModel("pair.3mf", cubeAndPost("inch"));
    expect(whole.object.userData.unit).toBe("in");
  });

  it("is not made for a file of one part", async () => {
    const model = modelXml({
      objects: [meshObject(1, [1, 2, 3], "Solo")],
      items: ['objectid="1"'],
    });
    const package_ = zipPackage([
      ["[Content_Types].xml", CONTENT_TYPES],
      ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
      ["3D/3dmodel.model", model],
    ]);
    const parts = await importModel("solo.3mf", package_);
    expect(parts.map((part) => [part.name, part.whole])).toEqual([["solo.3mf", undefined]]);
  });

  it("gives way to the plates of a slicer project, the first of which comes first", async () => {
    const parts = await importModel("plates.3mf", twoPlateProject());
    expect(parts.some((part) => part.whole)).toBe(false);
    expect(parts[0].plate).toBe(true);
  });
});
