// The view tools' state on the screen: the user's choices, which the viewer is told of as soon as
// it exists, and which of the strip's menus and cards is open. The up axis is kept across runs;
// the display mode and the projection last as long as the page.
import { readUpAxis, writeUpAxis } from "./up-axis-choice.js";

export class ToolState {
  viewer = $state.raw(null);
  upAxis = $state("y");
  displayMode = $state("shaded");
  projection = $state("perspective");
  isKeyCardOpen = $state(false);
  // The id of the tool whose menu is open, or "".
  openMenu = $state("");

  #storage;

  constructor({ storage } = {}) {
    this.#storage = storage;
    this.upAxis = readUpAxis(storage);
  }

  // Hands the choices made so far to a newly made viewer.
  attach(viewer) {
    this.viewer = viewer;
    viewer.tools.setUpAxis(this.upAxis);
    viewer.tools.setDisplayMode(this.displayMode);
    viewer.tools.setProjection(this.projection);
  }

  setUpAxis(axis) {
    this.viewer?.tools.setUpAxis(axis);
    this.upAxis = axis;
    writeUpAxis(this.#storage, axis);
  }

  setDisplayMode(mode) {
    this.viewer?.tools.setDisplayMode(mode);
    this.displayMode = mode;
  }

  setProjection(projection) {
    this.viewer?.tools.setProjection(projection);
    this.projection = projection;
  }

  resetView() {
    this.viewer?.tools.resetView();
  }

  setView(name) {
    this.viewer?.tools.setView(name);
  }

  toggleMenu(id) {
    this.openMenu = this.openMenu === id ? "" : id;
  }
}
