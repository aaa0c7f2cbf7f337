// Puts the viewer modules and three.js within reach of page.evaluate in the browser tests and the
// benchmarks, with a few helpers that read the viewer's state as plain data.
import * as THREE from "three";
import * as viewport from "../../ui/viewer/scene/viewport.js";
import * as framing from "../../ui/viewer/scene/framing.js";
import * as importing from "../../ui/viewer/formats/import.js";
import * as offPageParse from "../../ui/viewer/workers/off-page-parse.js";
import { measurePart } from "../../ui/viewer/tools/part-measures.js";
import * as picture from "../../ui/viewer/scene/picture.js";
import { readViewColors } from "../../ui/screen/view-colors.js";
import "../../ui/palette.css";
import { texturedThreeMf } from "../models/textured-threemf.js";

function fromBase64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

function nextFrames(count) {
  return new Promise((done) => {
    const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  });
}

function isInScene(object, scene) {
  for (let node = object; node; node = node.parent) if (node === scene) return true;
  return false;
}

// Everything a test compares about the view, as plain data.
function describeViewer(viewer) {
  const { camera, controls, renderer, modelRoot } = viewer;
  const gl = renderer.getContext();
  const canvas = renderer.domElement;
  return {
    camera: camera.position.toArray(),
    quaternion: camera.quaternion.toArray(),
    aspect: camera.aspect,
    near: camera.near,
    far: camera.far,
    target: controls.target.toArray(),
    canvas: { width: canvas.width, height: canvas.height },
    canvasStyle: { width: canvas.style.width, height: canvas.style.height },
    drawingBuffer: { width: gl.drawingBufferWidth, height: gl.drawingBufferHeight },
    viewport: [...gl.getParameter(gl.VIEWPORT)],
    pixelRatio: renderer.getPixelRatio(),
    shownObjects: modelRoot.children.map((child) =>
      viewer.parts.findIndex((p) => p.object === child),
    ),
    partCount: viewer.parts.length,
    selectedIndex: viewer.selectedIndex,
    outsideScene: viewer.parts.filter((part) => !isInScene(part.object, viewer.scene)).length,
  };
}

// Counts dispose events of every geometry and material under the given parts.
function watchDisposal(parts) {
  const seen = new Set();
  const counts = { geometries: 0, materials: 0, disposedGeometries: 0, disposedMaterials: 0 };
  const watch = (resource, kind) => {
    if (!resource || seen.has(resource)) return;
    seen.add(resource);
    counts[kind] += 1;
    const key = kind === "geometries" ? "disposedGeometries" : "disposedMaterials";
    resource.addEventListener("dispose", () => (counts[key] += 1));
  };
  for (const part of parts) {
    part.object.traverse((node) => {
      watch(node.geometry, "geometries");
      for (const material of [node.material].flat()) watch(material, "materials");
    });
  }
  return counts;
}

// The view as the screen makes it: with the page's colours.
function createViewer(container, options = {}) {
  return viewport.createViewer(container, { colors: readViewColors(), ...options });
}

window.testbed = {
  THREE,
  ...viewport,
  createViewer,
  ...framing,
  importing,
  offPageParse,
  picture,
  fromBase64,
  nextFrames,
  describeViewer,
  watchDisposal,
  texturedThreeMf,
  measurePart,
};
window.testbedReady = true;
