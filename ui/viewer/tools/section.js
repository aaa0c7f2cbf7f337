// The section tool: cuts the shown part with a plane across one of the view's axes and fills the
// cut with a flat cap, so that solids read as solid. The cap is drawn with the stencil buffer:
// each mesh's back faces count up and its front faces count down behind the plane, which leaves
// a count other than zero exactly where the plane lies inside a closed mesh. Points are cut alike
// and count nothing, so a point cloud gets no cap.
//
// The part's own materials are only lent the clipping plane: turning the section off gives every
// material back its own clipping settings and the renderer its own local-clipping switch.
import {
  AlwaysStencilFunc,
  BackSide,
  Box3,
  Color,
  DecrementWrapStencilOp,
  DoubleSide,
  FrontSide,
  Group,
  IncrementWrapStencilOp,
  Mesh,
  MeshBasicMaterial,
  NotEqualStencilFunc,
  Plane,
  PlaneGeometry,
  ReplaceStencilOp,
  Vector3,
} from "three";
import { axisExtent, sectionPlane, sectionPosition } from "./section-plane.js";

// Stencil passes after the part, the cap after them.
const STENCIL_ORDER = 1;
const CAP_ORDER = 2;
const Z_AXIS = new Vector3(0, 0, 1);

// `viewer` gives scene, renderer, requestFrame and onBeforeDraw; `capColor` is a CSS colour.
export function createSection(viewer, { capColor }) {
  const plane = new Plane();
  const back = stencilMaterial(BackSide, IncrementWrapStencilOp, plane);
  const front = stencilMaterial(FrontSide, DecrementWrapStencilOp, plane);
  const capMaterial = new MeshBasicMaterial({
    color: new Color(capColor),
    side: DoubleSide,
    stencilWrite: true,
    stencilRef: 0,
    stencilFunc: NotEqualStencilFunc,
    stencilFail: ReplaceStencilOp,
    stencilZFail: ReplaceStencilOp,
    stencilZPass: ReplaceStencilOp,
  });
  const cap = new Mesh(new PlaneGeometry(1, 1), capMaterial);
  cap.renderOrder = CAP_ORDER;
  cap.name = "section cap";

  let target = null;
  let settings = { axis: "y", fraction: 0.5, flipped: false };
  // While on: the group drawn with the part, the materials lent the plane, the renderer's switch.
  let active = null;
  let stopHook = () => {};

  // Shows the section of `object` (the shown part) with { axis, fraction, flipped }.
  function show(object, next) {
    if (active && target !== object) hide();
    target = object;
    settings = { ...settings, ...next };
    if (!active) active = lendPlane(object);
    place();
    viewer.requestFrame();
  }

  function lendPlane(object) {
    const group = new Group();
    group.name = "section";
    const lent = new Map();
    const followers = [];
    object.traverse((node) => {
      if (!node.isMesh && !node.isPoints) return;
      for (const material of [node.material].flat()) {
        if (!material || lent.has(material)) continue;
        lent.set(material, material.clippingPlanes);
        material.clippingPlanes = [plane];
      }
      // Points enclose nothing, so they are cut without a cap.
      if (!node.isMesh) return;
      for (const material of [back, front]) {
        const mesh = followingMesh(node, material);
        followers.push([mesh, node]);
        group.add(mesh);
      }
    });
    group.add(cap);
    viewer.scene.add(group);
    const localClipping = viewer.renderer.localClippingEnabled;
    viewer.renderer.localClippingEnabled = true;
    // The part may be moved or turned while cut (framed anew, stood up); the plane follows.
    stopHook = viewer.onBeforeDraw(place);
    return { group, lent, localClipping, followers };
  }

  function place() {
    if (!active || !target) return;
    target.updateWorldMatrix(true, true);
    for (const [mesh, source] of active.followers) mesh.matrixWorld.copy(source.matrixWorld);
    const box = new Box3().setFromObject(target);
    const position = sectionPosition(axisExtent(box, settings.axis), settings.fraction);
    sectionPlane(settings.axis, position, settings.flipped, plane);
    // The cap is a square on the plane around the part's centre, wide enough to cover its box.
    const centre = box.isEmpty() ? new Vector3() : box.getCenter(new Vector3());
    const span = box.isEmpty() ? 0 : box.getSize(new Vector3()).length();
    cap.scale.setScalar(Math.max(span, 1e-6) * 2);
    cap.quaternion.setFromUnitVectors(Z_AXIS, plane.normal);
    cap.position.copy(centre);
    cap.position[settings.axis] = position;
    cap.updateMatrixWorld(true);
  }

  function hide() {
    if (!active) return;
    stopHook();
    stopHook = () => {};
    for (const [material, planes] of active.lent) material.clippingPlanes = planes;
    viewer.renderer.localClippingEnabled = active.localClipping;
    active.group.remove(cap);
    viewer.scene.remove(active.group);
    active = null;
    viewer.requestFrame();
  }

  // Leaves the part as it was and forgets it (a new part is shown).
  function reset() {
    hide();
    target = null;
  }

  function dispose() {
    reset();
    for (const resource of [back, front, capMaterial, cap.geometry]) resource.dispose();
  }

  return {
    show,
    hide,
    reset,
    dispose,
    get isOn() {
      return active !== null;
    },
    get settings() {
      return { ...settings };
    },
    // The cut's place in the view's coordinates, for a reading beside the slider.
    get plane() {
      return plane.clone();
    },
  };
}

function stencilMaterial(side, operation, plane) {
  return new MeshBasicMaterial({
    side,
    clippingPlanes: [plane],
    depthWrite: false,
    depthTest: false,
    colorWrite: false,
    stencilWrite: true,
    stencilFunc: AlwaysStencilFunc,
    stencilFail: operation,
    stencilZFail: operation,
    stencilZPass: operation,
  });
}

// A mesh drawing `source`'s geometry where `source` is; place() copies its world matrix.
function followingMesh(source, material) {
  const mesh = new Mesh(source.geometry, material);
  mesh.matrixAutoUpdate = false;
  mesh.matrixWorldAutoUpdate = false;
  mesh.renderOrder = STENCIL_ORDER;
  mesh.frustumCulled = false;
  return mesh;
}
