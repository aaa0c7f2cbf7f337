// What of the screen needs the 3D engine (three.js): a module of its own, fetched and compiled
// while the screen mounts (see engine-load.js), so that the bar, the panel and the empty view do
// not wait for it.
export { renderPicture } from "../../viewer/scene/picture.js";
export { createViewer } from "../../viewer/scene/viewport.js";
export { createInspectState } from "../../tools/inspect-tools.js";
