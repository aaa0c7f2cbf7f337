// The 3D engine's module (engine.js, with three.js) is imported once: the entry module starts the
// import before it mounts the screen, so that the engine is fetched and compiled while the screen
// mounts and paints instead of after; the screen takes the same import when it has mounted.
let engine = null;

export function loadEngine() {
  engine ??= import("./engine.js");
  return engine;
}
