// The choices the viewer offers, as plain lists: the screen shows them before the 3D engine has
// loaded, so nothing here may import three.js.
export const DISPLAY_MODES = Object.freeze(["shaded", "edges", "wireframe"]);

// The sides the camera can jump to, each the direction from the orbit target to the camera.
export const STANDARD_VIEWS = Object.freeze({
  front: [0, 0, 1],
  back: [0, 0, -1],
  left: [-1, 0, 0],
  right: [1, 0, 0],
  top: [0, 1, 0],
  bottom: [0, -1, 0],
  iso: [1, 1, 1],
});

export const PICTURE_SCALES = Object.freeze([1, 2]);

export const SECTION_AXES = Object.freeze(["x", "y", "z"]);

// Whether a model's stats are those of a point cloud: points and no faces.
export const isPointCloud = (stats) => (stats?.points ?? 0) > 0 && stats.faces === 0;
