// @vitest-environment jsdom
// The geometry behind the section and measuring tools: where a cut lies over a part's extent,
// which point a click takes (snapped onto a nearby corner), and the distances read out.
import { describe, expect, it } from "vitest";
import { Box3, PerspectiveCamera, Scene, Vector3 } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { frameObject } from "../../../viewer/scene/framing.js";
import { importModel } from "../../../viewer/formats/import.js";
import { fileFrameOf } from "../../../viewer/formats/orientation.js";
import { axisExtent, sectionPlane, sectionPosition } from "../../../viewer/tools/section-plane.js";
import { createSection } from "../../../viewer/tools/section.js";
import { distanceBetween, nearestWithin, toPixel } from "../../../viewer/tools/snapping.js";
import { pickSurfacePoint } from "../../../viewer/tools/surface-pick.js";
import { asciiPly, boxCorners, boxStl } from "../../../../testkit/models/models.js";
import { boxesThreeMf } from "../../../../testkit/models/threemf.js";

const SIZE = { width: 640, height: 480 };

// A part framed as the viewport frames it, with the camera looking at it.
async function framedPart(fileName, bytes) {
  const [part] = await importModel(fileName, bytes);
  const camera = new PerspectiveCamera(45, SIZE.width / SIZE.height, 0.01, 5000);
  const controls = new OrbitControls(camera, document.createElement("div"));
  frameObject(part.object, camera, controls);
  camera.updateMatrixWorld(true);
  return { object: part.object, camera };
}

// A point of the file's axes as the view shows it.
const inView = (object, point) =>
  new Vector3(...point).applyMatrix4(fileFrameOf(object).matrixWorld);
const inFile = (object, point) =>
  point.clone().applyMatrix4(fileFrameOf(object).matrixWorld.clone().invert());

describe("section extents", () => {
  it.each([
    ["stl", "x", 0, -1.9],
    ["stl", "x", 1, 1.9],
    ["stl", "y", 0.5, 0.95],
    ["stl", "z", 0.25, -0.2375],
    // The 3MF plate lies on the floor: its 20 along z in the file stands up the view's y.
    ["3mf", "y", 1, 0.95],
    ["3mf", "z", 0.5, 0],
  ])("%s part, axis %s at %f cuts at %f", async (format, axis, fraction, expected) => {
    const bytes = format === "stl" ? boxStl([40, 20, 10]) : boxesThreeMf([{ size: [80, 40, 20] }]);
    const { object } = await framedPart(`box.${format}`, bytes);
    const extent = axisExtent(new Box3().setFromObject(object), axis);
    expect(sectionPosition(extent, fraction)).toBeCloseTo(expected, 9);
  });

  it("keeps fractions within the extent", () => {
    const extent = { min: -2, max: 6 };
    expect(sectionPosition(extent, -1)).toBe(-2);
    expect(sectionPosition(extent, 3)).toBe(6);
    expect(sectionPosition(extent, Number.NaN)).toBe(2);
    expect(axisExtent(new Box3(), "x")).toEqual({ min: 0, max: 0 });
  });

  it.each([
    [false, [0.9, 1.1], [true, false]],
    [true, [0.9, 1.1], [false, true]],
  ])("flipped %s keeps the side below (unflipped) or above the cut", (flipped, values, kept) => {
    for (const axis of ["x", "y", "z"]) {
      const plane = sectionPlane(axis, 1, flipped);
      values.forEach((value, i) => {
        const point = new Vector3();
        point[axis] = value;
        expect(plane.distanceToPoint(point) >= 0).toBe(kept[i]);
      });
    }
  });
});

describe("the section of a point cloud", () => {
  it("cuts the points with the plane and draws them no cap, and gives the plane back", async () => {
    const [part] = await importModel("cloud.ply", asciiPly(boxCorners(), null));
    const viewer = {
      scene: new Scene(),
      renderer: { localClippingEnabled: false },
      requestFrame: () => {},
      onBeforeDraw: () => () => {},
    };
    viewer.scene.add(part.object);
    const section = createSection(viewer, { capColor: "#e0793f" });
    section.show(part.object, { axis: "y", fraction: 0.5, flipped: false });
    expect(part.object.material.clippingPlanes).toHaveLength(1);
    expect(viewer.renderer.localClippingEnabled).toBe(true);
    const drawn = viewer.scene.getObjectByName("section");
    expect(drawn.children.map((child) => child.name)).toEqual(["section cap"]);
    section.hide();
    expect(part.object.material.clippingPlanes).toBeNull();
    expect(viewer.renderer.localClippingEnabled).toBe(false);
    section.dispose();
  });
});

describe("picking points", () => {
  it.each([
    ["a corner's own pixel", [0, 0]],
    ["a few pixels off the corner, on the face", [-4, 3]],
  ])("snaps to the near corner of the unit cube from %s", async (_, [dx, dy]) => {
    const { object, camera } = await framedPart("cube.stl", boxStl([1, 1, 1]));
    const corner = inView(object, [0, 0, 1]);
    const at = toPixel(corner, camera, SIZE);
    const picked = pickSurfacePoint(object, camera, { x: at.x + dx, y: at.y + dy }, SIZE);
    const [x, y, z] = inFile(object, picked).toArray();
    expect([x, y, z].map((v) => Number(v.toFixed(6)))).toEqual([0, 0, 1]);
  });

  it("takes the surface point itself far from any corner, and nothing off the model", async () => {
    const { object, camera } = await framedPart("cube.stl", boxStl([1, 1, 1]));
    const middle = inView(object, [0.5, 0.5, 1]);
    const picked = pickSurfacePoint(object, camera, toPixel(middle, camera, SIZE), SIZE);
    expect(inFile(object, picked).z).toBeCloseTo(1, 5);
    expect(inFile(object, picked).x).toBeCloseTo(0.5, 2);
    expect(pickSurfacePoint(object, camera, { x: 5, y: 5 }, SIZE)).toBeNull();
  });

  it("ignores the side a section cuts away", async () => {
    const { object, camera } = await framedPart("cube.stl", boxStl([1, 1, 1]));
    const front = inView(object, [0.5, 0.5, 1]);
    const corner = inView(object, [0, 0, 1]);
    const pixels = [front, corner].map((point) => toPixel(point, camera, SIZE));
    expect(pickSurfacePoint(object, camera, pixels[0], SIZE)).not.toBeNull();
    expect(pickSurfacePoint(object, camera, pixels[1], SIZE)).not.toBeNull();
    // Cut away the front half: through the open cube the view meets only inner walls, which are
    // not drawn, and the front corners are gone.
    object.material.clippingPlanes = [sectionPlane("z", 0, false)];
    expect(pickSurfacePoint(object, camera, pixels[0], SIZE)).toBeNull();
    expect(pickSurfacePoint(object, camera, pixels[1], SIZE)).toBeNull();
  });

  it("takes the point of a point cloud near the pointer, and nothing between its points", async () => {
    const { object, camera } = await framedPart("cloud.ply", asciiPly(boxCorners(), null));
    const corner = inView(object, [1, 1, 1]);
    const at = toPixel(corner, camera, SIZE);
    const picked = pickSurfacePoint(object, camera, { x: at.x + 3, y: at.y - 2 }, SIZE);
    expect(
      inFile(object, picked)
        .toArray()
        .map((v) => Number(v.toFixed(6))),
    ).toEqual([1, 1, 1]);
    const middle = toPixel(inView(object, [0.5, 0.5, 1]), camera, SIZE);
    expect(pickSurfacePoint(object, camera, middle, SIZE)).toBeNull();
  });

  it("prefers the nearest of several points within the radius", () => {
    const camera = new PerspectiveCamera(45, 4 / 3, 0.1, 100);
    camera.position.set(0, 0, 10);
    camera.updateMatrixWorld(true);
    const points = [new Vector3(0.3, 0, 0), new Vector3(0.05, 0, 0), new Vector3(0, 0, 20)];
    const centre = { x: SIZE.width / 2, y: SIZE.height / 2 };
    expect(nearestWithin(points, centre, camera, SIZE, 8)).toBe(1);
    expect(nearestWithin(points, { x: 0, y: 0 }, camera, SIZE, 8)).toBe(-1);
  });
});

describe("distances", () => {
  it.each([
    [[0, 0, 0], [1, 1, 1], 1.7320508, [1, 1, 1]],
    [[1, 0, 0], [0, 1, 1], 1.7320508, [1, 1, 1]],
    [[2, -1, 5], [5, 3, 5], 5, [3, 4, 0]],
  ])("from %j to %j", (a, b, distance, [x, y, z]) => {
    const reading = distanceBetween(new Vector3(...a), new Vector3(...b));
    expect(reading.distance).toBeCloseTo(distance, 6);
    expect([reading.x, reading.y, reading.z]).toEqual([x, y, z]);
  });
});
