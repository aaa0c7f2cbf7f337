// @vitest-environment jsdom
// 3MF parts stand Z-up in the Y-up scene: a flat plate lies on the floor once framed, while its
// stats and geometry stay in the file's own axes. Other formats keep their axes.
import { describe, expect, it } from "vitest";
import { Box3, Group, PerspectiveCamera, Vector3 } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { frameObject } from "../../../viewer/scene/framing.js";
import { importModel } from "../../../viewer/formats/import.js";
import {
  asciiPly,
  BOX_QUADS,
  binaryStl,
  boxCorners,
  boxTriangles,
  text,
} from "../../../../testkit/models/models.js";
import {
  meshObject,
  modelXml,
  relationships,
  zipPackage,
  CONTENT_TYPES,
} from "../../../../testkit/models/threemf.js";

const PLATE = [100, 60, 2];

function plate3mf(items = ['objectid="1"']) {
  return zipPackage([
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    ["3D/3dmodel.model", modelXml({ objects: [meshObject(1, PLATE, "Plate")], items })],
  ]);
}

const plateObj = () => {
  const lines = boxCorners(PLATE).map((corner) => `v ${corner.join(" ")}`);
  for (const quad of BOX_QUADS) lines.push(`f ${quad.map((i) => i + 1).join(" ")}`);
  return text(`${lines.join("\n")}\n`);
};

// Frames the part as the viewport does and returns the size of what is shown, in scene units.
function framedSize(part) {
  const modelRoot = new Group();
  modelRoot.add(part.object);
  const camera = new PerspectiveCamera(45, 1, 0.01, 5000);
  const controls = new OrbitControls(camera, document.createElement("canvas"));
  frameObject(part.object, camera, controls);
  return new Box3().setFromObject(part.object).getSize(new Vector3()).toArray();
}

const expectClose = (actual, expected) =>
  actual.forEach((value, i) => expect(value).toBeCloseTo(expected[i], 9));

describe("a 100 x 60 x 2 plate", () => {
  // Scaled so that 100 becomes 3.8: 60 is 2.28 and 2 is 0.076.
  it.each([
    ["3MF, lying on the floor", "plate.3mf", plate3mf, [3.8, 0.076, 2.28]],
    ["STL, in its own axes", "plate.stl", () => binaryStl(boxTriangles(PLATE)), [3.8, 2.28, 0.076]],
    ["OBJ, in its own axes", "plate.obj", plateObj, [3.8, 2.28, 0.076]],
    [
      "PLY, in its own axes",
      "plate.ply",
      () => asciiPly(boxCorners(PLATE), BOX_QUADS),
      [3.8, 2.28, 0.076],
    ],
  ])("%s, keeps its stats in the file's axes", async (_, fileName, bytes, shown) => {
    const [part] = await importModel(fileName, bytes());
    expect(part.stats.boundingBox).toEqual({ x: 100, y: 60, z: 2 });
    expectClose(framedSize(part), shown);
  });

  it("3MF: the turn sits below the part's object and above the untouched geometry", async () => {
    const [part] = await importModel("plate.3mf", plate3mf());
    expect(part.object.rotation.toArray().slice(0, 3)).toEqual([0, 0, 0]);
    expect(part.object.children).toHaveLength(1);
    const [turned] = part.object.children;
    expect(turned.rotation.x).toBeCloseTo(-Math.PI / 2, 12);
    let geometry;
    turned.traverse((node) => node.isMesh && (geometry = node.geometry));
    geometry.computeBoundingBox();
    expectClose(geometry.boundingBox.max.toArray(), PLATE);
    // Z of the file becomes the scene's height; Y of the file runs towards the viewer.
    part.object.updateMatrixWorld(true);
    const box = new Box3().setFromObject(part.object);
    expectClose(box.min.toArray(), [0, 0, -60]);
    expectClose(box.max.toArray(), [100, 2, 0]);
  });

  it("3MF: parts that share their geometry are each turned once", async () => {
    const parts = await importModel("plates.3mf", plate3mf(['objectid="1"', 'objectid="1"']));
    // The whole build, then the two parts.
    expect(parts).toHaveLength(3);
    for (const part of parts) {
      expect(part.stats.boundingBox).toEqual({ x: 100, y: 60, z: 2 });
      expectClose(framedSize(part), [3.8, 0.076, 2.28]);
    }
  });
});
