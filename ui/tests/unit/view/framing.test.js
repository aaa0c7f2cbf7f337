// @vitest-environment jsdom
// frameObject with three.js: the worked examples, transformed objects, empty objects and
// repeated framing.
import { describe, expect, test } from "vitest";
import {
  Box3,
  BufferGeometry,
  Float32BufferAttribute,
  Group,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  Vector3,
} from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { frameObject } from "../../../viewer/scene/framing.js";

// Builds an object whose geometry spans the box from `min` to `max` (a single vertex when they
// are equal, no geometry at all when `min` is null), applies `setup` to it, frames it as the
// viewer does, and returns every figure that framing decides.
function frame({ min, max, setup = "none", times = 1 }) {
  const modelRoot = new Group();
  let object;
  if (min === null) {
    object = new Group();
    object.add(new Group());
  } else {
    const points = min.join() === max.join() ? [...min] : [...min, ...max];
    const geometry = new BufferGeometry();
    geometry.setAttribute("position", new Float32BufferAttribute(points, 3));
    const mesh = new Mesh(geometry, new MeshBasicMaterial());
    if (setup === "rotated child") {
      object = new Group();
      mesh.rotation.z = Math.PI / 2;
      object.add(mesh);
    } else {
      object = mesh;
    }
  }
  if (setup === "moved") {
    object.position.set(5, -3, 2);
    object.rotation.set(0.3, 1, -0.2);
    object.scale.set(2, 0.5, 3);
  }
  modelRoot.add(object);

  const camera = new PerspectiveCamera(45, 1, 0.01, 5000);
  camera.position.set(4, 3, 5);
  const controls = new OrbitControls(camera, document.createElement("canvas"));
  controls.enableDamping = true;
  controls.dampingFactor = 0.08;
  controls.update();

  for (let i = 0; i < times; i += 1) frameObject(object, camera, controls);

  const box = new Box3().setFromObject(object);
  const size = box.isEmpty() ? [0, 0, 0] : box.getSize(new Vector3()).toArray();
  const towardsTarget = controls.target.clone().sub(camera.position).normalize();
  const looking = camera.getWorldDirection(new Vector3());
  return {
    scale: object.scale.toArray(),
    position: object.position.toArray(),
    rotation: object.rotation.toArray().slice(0, 3),
    scaledSize: size,
    lowest: box.isEmpty() ? null : box.min.y,
    target: controls.target.toArray(),
    camera: camera.position.toArray(),
    near: camera.near,
    far: camera.far,
    looksAtTarget: looking.dot(towardsTarget),
    projectionNear: camera.projectionMatrix.elements[14],
  };
}

function expectVector(actual, expected, digits = 5) {
  expect(actual).toHaveLength(3);
  actual.forEach((value, i) => expect(value).toBeCloseTo(expected[i], digits));
}

// Where framing leaves the view: the orbit target, the camera position and the clipping planes.
// A model with extent ends up 3.8 units at its longest; the target is half its framed height up.
const TALL = { target: [0, 1.9, 0], camera: [5.13, 3.61, 5.89], near: 0.0038, far: 3800 };
const FLAT = { target: [0, 0.038, 0], camera: [5.13, 3.42, 5.89], near: 0.0038, far: 3800 };
// A lone point keeps the default view.
const POINT = { target: [0, 0, 0], camera: [2.7, 1.8, 3.1], near: 0.002, far: 2000 };

// name, min, max, k, object position, scaled size, view.
const WORKED_EXAMPLES = [
  ["a tall box", [0, 0, 0], [10, 20, 5], 0.19, [-0.95, 0, -0.475], [1.9, 3.8, 0.95], TALL],
  ["a flat slab", [-50, 10, -25], [50, 12, 25], 0.038, [0, -0.38, 0], [3.8, 0.076, 1.9], FLAT],
  ["a cube", [0, -5, 0], [100, 95, 100], 0.038, [-1.9, 0.19, -1.9], [3.8, 3.8, 3.8], TALL],
  ["a cube around the origin", [-1, -1, -1], [1, 1, 1], 1.9, [0, 1.9, 0], [3.8, 3.8, 3.8], TALL],
  ["a tiny model", [0, 0, 0], [1e-3, 2e-3, 5e-4], 1900, [-0.95, 0, -0.475], [1.9, 3.8, 0.95], TALL],
  ["a single point", [2, 3, 4], [2, 3, 4], 3.8, [-7.6, -11.4, -15.2], [0, 0, 0], POINT],
];

describe("frameObject", () => {
  test.each(WORKED_EXAMPLES)(
    "frames %s",
    (_name, min, max, k, position, scaledSize, { target, camera, near, far }) => {
      const framed = frame({ min, max });
      // Geometry is single precision, so k is compared relative to its size.
      framed.scale.forEach((value) => expect(value / k).toBeCloseTo(1, 6));
      expectVector(framed.position, position);
      expectVector(framed.rotation, [0, 0, 0]);
      expectVector(framed.scaledSize, scaledSize);
      expectVector(framed.target, target);
      expectVector(framed.camera, camera);
      expect(framed.near).toBeCloseTo(near, 8);
      expect(framed.far).toBeCloseTo(far, 4);
      expect(framed.looksAtTarget).toBeCloseTo(1, 6);
      // The projection was rebuilt with the new planes, not just the fields changed.
      expect(framed.projectionNear).toBeCloseTo((-2 * far * near) / (far - near), 6);
      if (min[1] !== max[1] || min[0] !== max[0]) expect(framed.lowest).toBeCloseTo(0, 6);
    },
  );

  test("frames a moved, rotated and scaled object as if it had no transform of its own", () => {
    const plain = frame({ min: [0, 0, 0], max: [10, 20, 5] });
    const moved = frame({ min: [0, 0, 0], max: [10, 20, 5], setup: "moved" });
    for (const key of ["scale", "position", "rotation", "scaledSize", "target", "camera"]) {
      expectVector(moved[key], plain[key], 6);
    }
    expect(moved.near).toBeCloseTo(plain.near, 9);
    expect(moved.far).toBeCloseTo(plain.far, 6);
  });

  test("measures an object with the rotations of its descendants applied", () => {
    // Turned a quarter about z, the 10 by 20 by 5 box lies 20 wide and 10 high.
    const framed = frame({ min: [0, 0, 0], max: [10, 20, 5], setup: "rotated child" });
    expectVector(framed.scaledSize, [3.8, 1.9, 0.95]);
    expectVector(framed.target, [0, 0.95, 0]);
    expectVector(framed.camera, [5.13, 3.42, 5.89]);
    expect(framed.lowest).toBeCloseTo(0, 6);
  });

  test("framing the same object twice gives the same result", () => {
    for (const setup of ["none", "moved", "rotated child"]) {
      const once = frame({ min: [-3, 7, 1], max: [4, 9, 30], setup });
      const twice = frame({ min: [-3, 7, 1], max: [4, 9, 30], setup, times: 2 });
      expect(twice).toEqual(once);
    }
  });

  test("an object without geometry takes the single-point results at floor level", () => {
    const framed = frame({ min: null, max: null, setup: "moved" });
    expectVector(framed.scale, [3.8, 3.8, 3.8]);
    expect(framed.position).toEqual([0, 0, 0]);
    expectVector(framed.rotation, [0, 0, 0]);
    expectVector(framed.target, POINT.target);
    expectVector(framed.camera, POINT.camera);
    expect(framed.near).toBeCloseTo(POINT.near, 9);
    expect(framed.far).toBeCloseTo(POINT.far, 6);
    expect(framed.looksAtTarget).toBeCloseTo(1, 6);
  });
});
