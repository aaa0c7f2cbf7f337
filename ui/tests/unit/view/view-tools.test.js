// @vitest-environment jsdom
// The view tools' geometry: standard views, the orthographic twin's visible size, the up-axis
// turn with framing, and the tools acting together on a viewport's camera.
import { describe, expect, it } from "vitest";
import { Box3, Group, PerspectiveCamera, Vector3 } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { frameObject } from "../../../viewer/scene/framing.js";
import { importModel } from "../../../viewer/formats/import.js";
import {
  createOrthographicTwin,
  followPerspective,
  visibleHalfHeight,
} from "../../../viewer/scene/projection.js";
import { STANDARD_VIEWS } from "../../../viewer/choices.js";
import { applyStandardView } from "../../../viewer/tools/standard-views.js";
import { fixedUpAxis, partTurn, shownUpAxis } from "../../../viewer/up-axis.js";
import { createViewTools } from "../../../viewer/scene/view-tools.js";
import { asciiPly, binaryStl, boxTriangles } from "../../../../testkit/models/models.js";

const PLATE = [100, 60, 2];

function rig() {
  const camera = new PerspectiveCamera(45, 1.5, 0.01, 5000);
  const canvas = document.createElement("canvas");
  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;
  return { camera, controls, canvas };
}

const close = (actual, expected, digits = 6) =>
  actual.forEach((value, i) => expect(value, `component ${i}`).toBeCloseTo(expected[i], digits));

describe("standard views", () => {
  it.each([
    ["front", [0, 2, 8]],
    ["back", [0, 2, -8]],
    ["left", [-8, 2, 0]],
    ["right", [8, 2, 0]],
    ["top", [0, 10, 0]],
    ["bottom", [0, -6, 0]],
    ["iso", [8 / Math.sqrt(3), 2 + 8 / Math.sqrt(3), 8 / Math.sqrt(3)]],
  ])("%s looks at the same target from the same distance", (name, expected) => {
    const { camera, controls } = rig();
    controls.target.set(0, 2, 0);
    camera.position.set(3, 5, 6.4);
    const before = camera.position.distanceTo(controls.target);
    expect(before).toBeCloseTo(Math.hypot(3, 3, 6.4), 9);
    camera.position.set(0, 2, 8);
    applyStandardView(name, camera, controls);
    close(camera.position.toArray(), expected, 4);
    close(controls.target.toArray(), [0, 2, 0], 9);
    expect(camera.position.distanceTo(controls.target)).toBeCloseTo(8, 6);
    // The camera looks straight at the target.
    const looking = camera.getWorldDirection(new Vector3());
    const towards = controls.target.clone().sub(camera.position).normalize();
    expect(looking.dot(towards)).toBeCloseTo(1, 6);
  });

  it("spends a drag's inertia instead of carrying the camera past the view", () => {
    const { camera, controls } = rig();
    camera.position.set(0, 0, 8);
    controls.update();
    controls._sphericalDelta.theta = 0.3; // what a fast drag leaves behind
    applyStandardView("front", camera, controls);
    controls.update();
    close(camera.position.toArray(), [0, 0, 8], 6);
  });

  it("refuses a view it does not know", () => {
    const { camera, controls } = rig();
    expect(() => applyStandardView("sideways", camera, controls)).toThrow("Unknown view");
    expect(Object.keys(STANDARD_VIEWS)).toHaveLength(7);
  });
});

describe("orthographic twin", () => {
  it.each([
    [45, 1.5, 8.5],
    [45, 0.5, 2],
    [60, 2, 40],
  ])(
    "shows at the target the height of the %s° view (aspect %s, distance %s)",
    (fov, aspect, d) => {
      const camera = new PerspectiveCamera(fov, aspect, 0.0038, 3800);
      const target = new Vector3(1, 1.9, -2);
      camera.position
        .copy(target)
        .add(new Vector3(d, 0, 0).applyAxisAngle(new Vector3(0, 1, 0), 0.7));
      camera.lookAt(target);
      camera.updateMatrixWorld();
      const ortho = createOrthographicTwin();
      followPerspective(ortho, camera, target);
      const half = d * Math.tan((fov * Math.PI) / 360);
      expect(visibleHalfHeight(camera, target)).toBeCloseTo(half, 9);
      expect(ortho.top - ortho.bottom).toBeCloseTo(2 * half, 9);
      expect(ortho.right - ortho.left).toBeCloseTo(2 * half * aspect, 9);
      close(ortho.position.toArray(), camera.position.toArray(), 9);
      close(ortho.quaternion.toArray(), camera.quaternion.toArray(), 9);
      // A point on the target's plane at the edge of the perspective view is at the edge of the
      // parallel one too.
      const up = new Vector3(0, 1, 0).applyQuaternion(camera.quaternion);
      const edge = target.clone().addScaledVector(up, half);
      expect(edge.clone().project(camera).y).toBeCloseTo(1, 6);
      expect(edge.clone().project(ortho).y).toBeCloseTo(1, 6);
      // The model in front of the target and the floor behind it stay between near and far.
      expect(ortho.near).toBeLessThan(-100);
      expect(ortho.far).toBeGreaterThan(d + 100);
    },
  );
});

describe("up axis", () => {
  it.each([
    ["plate.stl", "y", null, "y", 0],
    ["plate.STL", "z", null, "z", -Math.PI / 2],
    ["plate.obj", "z", null, "z", -Math.PI / 2],
    ["plate.ply", "z", null, "z", -Math.PI / 2],
    ["plate.3mf", "y", "z", "z", 0],
    ["plate.gltf", "z", "y", "y", 0],
    ["plate.glb", "z", "y", "y", 0],
  ])("%s with %s chosen: fixed %s, shown %s", (name, chosen, fixed, shown, turn) => {
    expect(fixedUpAxis(name)).toBe(fixed);
    expect(shownUpAxis(name, chosen)).toBe(shown);
    expect(partTurn(name, chosen)).toBeCloseTo(turn, 12);
  });

  it("Z-up lays a flat STL plate on the floor with the framing figures of any model", async () => {
    const [part] = await importModel("plate.stl", binaryStl(boxTriangles(PLATE)));
    const root = new Group();
    root.add(part.object);
    const { camera, controls } = rig();
    frameObject(part.object, camera, controls, partTurn("plate.stl", "z"));
    const box = new Box3().setFromObject(part.object);
    close(box.getSize(new Vector3()).toArray(), [3.8, 0.076, 2.28], 9);
    close(box.min.toArray(), [-1.9, 0, -1.14], 9);
    close(controls.target.toArray(), [0, 0.038, 0], 9);
    close(camera.position.toArray(), [5.13, 3.42, 5.89], 9);
    expect(part.stats.boundingBox).toEqual({ x: 100, y: 60, z: 2 });
    // Framing again, or from a moved object, gives the same.
    part.object.position.set(4, 5, 6);
    frameObject(part.object, camera, controls, partTurn("plate.stl", "z"));
    close(new Box3().setFromObject(part.object).min.toArray(), [-1.9, 0, -1.14], 9);
  });
});

describe("view tools on a viewport's camera", () => {
  async function shownPlate(name = "plate.stl") {
    const { camera, controls, canvas } = rig();
    const frames = { count: 0 };
    const tools = createViewTools({
      camera,
      controls,
      canvas,
      requestFrame: () => (frames.count += 1),
      colors: {},
    });
    const [part] = await importModel(name, binaryStl(boxTriangles(PLATE)));
    new Group().add(part.object);
    tools.showPart(part, name);
    return { tools, part, camera, controls, frames };
  }

  const height = (part) => new Box3().setFromObject(part.object).getSize(new Vector3()).y;

  it("switching the up axis turns the shown STL and frames it again", async () => {
    const { tools, part, camera, controls, frames } = await shownPlate();
    expect(height(part)).toBeCloseTo(2.28, 9);
    tools.setView("top");
    tools.setUpAxis("z");
    expect(height(part)).toBeCloseTo(0.076, 9);
    close(camera.position.toArray(), [5.13, 3.42, 5.89], 9);
    close(controls.target.toArray(), [0, 0.038, 0], 9);
    expect(tools.shownUpAxis()).toBe("z");
    expect(frames.count).toBeGreaterThan(0);
    expect(() => tools.setUpAxis("x")).toThrow("Unknown up axis");
  });

  it("a 3MF or glTF keeps its own up axis whatever is chosen", async () => {
    const { tools } = await shownPlate();
    tools.setUpAxis("z");
    const stand = (name) => {
      const object = new Group();
      new Group().add(object);
      tools.showPart({ object }, name);
      return [tools.shownUpAxis(), object.rotation.x];
    };
    expect(stand("plate.3mf")).toEqual(["z", 0]);
    expect(stand("plate.glb")).toEqual(["y", 0]);
    tools.setUpAxis("y");
    expect(stand("plate.3mf")).toEqual(["z", 0]);
  });

  it("reset returns from a standard view to the framed view", async () => {
    const { tools, camera } = await shownPlate();
    const framed = camera.position.toArray();
    tools.setView("left");
    expect(camera.position.x).toBeLessThan(0);
    tools.resetView();
    close(camera.position.toArray(), framed, 9);
  });

  it("draws through the orthographic twin only while it is chosen", async () => {
    const { tools, camera } = await shownPlate();
    expect(tools.activeCamera()).toBe(camera);
    tools.setProjection("orthographic");
    expect(tools.activeCamera().isOrthographicCamera).toBe(true);
    tools.setProjection("perspective");
    expect(tools.activeCamera()).toBe(camera);
    expect(() => tools.setProjection("fisheye")).toThrow("Unknown projection");
  });
});

describe("the background of a point cloud", () => {
  // A grid of 5 x 5 points `span` wide without its middle one, where the view's centre lies.
  it.each([1, 100_000])("of a cloud %s units wide lies between its points", async (span) => {
    const { camera, controls, canvas } = rig();
    const tools = createViewTools({ camera, controls, canvas, requestFrame: () => {}, colors: {} });
    const points = [];
    for (let row = 0; row < 5; row++) {
      for (let column = 0; column < 5; column++) {
        if (row !== 2 || column !== 2) points.push([(column * span) / 4, (row * span) / 4, 0]);
      }
    }
    const [part] = await importModel("grid.ply", asciiPly(points, null));
    new Group().add(part.object);
    tools.showPart(part, "grid.ply");
    tools.setView("front");
    camera.updateMatrixWorld(true);
    // jsdom lays the canvas out as one pixel at the origin: client positions run from 0 to 1.
    const clientOf = (point) => {
      const at = new Vector3(...point).applyMatrix4(part.object.matrixWorld).project(camera);
      return [(at.x + 1) / 2, (1 - at.y) / 2];
    };
    expect(tools.isBackgroundAt(0.5, 0.5)).toBe(true);
    expect(tools.isBackgroundAt(...clientOf([span / 2, span / 4, 0]))).toBe(false);
    expect(tools.isBackgroundAt(...clientOf([span, span, 0]))).toBe(false);
  });
});
