// What of the screen needs the 3D engine (three.js): loaded on its own, after the screen has
// first been painted, so that the bar, the panel and the empty view do not wait for it.
export { renderPicture } from "../viewer/picture.js";
export { createViewer } from "../viewer/viewport.js";
export { createInspectState } from "./inspect-tools.js";
