// What the screen tests expect to see, and the model files they show.
import { boxStl, text } from "../../../testkit/models/models.js";
import { boxesThreeMf } from "../../../testkit/models/threemf.js";
import { modelFile } from "./fake-host.js";

export const IDLE = "Drop a model or open a file";
export const EMPTY_STATE =
  "Open or drop STL, OBJ, 3MF, PLY, GLTF, GLB, AMF, OFF, 3DS, DAE, FBX, WRL, VRML, 3DM, STEP, STP, IGES, IGS, or BREP";
export const THREE_MF_ERROR =
  "This 3MF uses a multi-part/project structure that this lightweight viewer cannot fully read yet.";
export const THREE_MF_HINT =
  "Open it in a slicer such as Bambu Studio, OrcaSlicer, PrusaSlicer, Cura, or Windows 3D Builder.";

export const cube = boxStl([10, 20, 5]);
export const cubeStats = { Vertices: "36", Faces: "12", "Bounding box": "10.000 x 20.000 x 5.000" };
export const plate = boxStl([2.5, 0.25, 12.5], { copies: 28 });
export const plateStats = {
  Vertices: "1,008",
  Faces: "336",
  "Bounding box": "2.500 x 0.250 x 12.500",
};
export const assembly = boxesThreeMf([
  { name: "Base", size: [40, 10, 30] },
  { name: "Arm", size: [5, 60, 5], copies: 2 },
  { name: "Cap", size: [8, 8, 8], copies: 3 },
]);

// A 3MF package of `count` models named by `name`, of growing size.
export const manyModels = (count, name = (i) => `Part ${i + 1}`) =>
  boxesThreeMf(
    Array.from({ length: count }, (_, i) => ({
      name: name(i),
      size: [4 + i, 3, 2],
      copies: 1 + (i % 3),
    })),
  );

// Bytes that no parser accepts: not a zip, not JSON, not a mesh.
export const brokenBytes = text("this is not a model file");
// The host's record of a 3MF file that does not read.
export const brokenThreeMf = modelFile("broken.3mf", "/work/broken.3mf", brokenBytes);

export const initialScreen = {
  subtitle: IDLE,
  open: "Open",
  openDisabled: false,
  spin: false,
  status: IDLE,
  emptyState: EMPTY_STATE,
  dragging: false,
  overlay: null,
  panelEmpty: "No model loaded",
  stats: null,
  models: null,
  recovery: null,
  about: false,
};

// The screen once the cube is shown.
export const cubeShown = {
  ...initialScreen,
  subtitle: "cube.stl",
  status: "Ready",
  emptyState: null,
  panelEmpty: null,
  stats: cubeStats,
};

// Makes every canvas refuse a WebGL context, as on a system without usable graphics.
export function withoutWebGl() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
  };
}
