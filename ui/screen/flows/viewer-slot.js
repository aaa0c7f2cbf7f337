// The screen's 3D view. It is made once the 3D engine has loaded, which may come after the flows
// have begun: what needs the view waits until it has been tried, and a view that could not start
// keeps the reason, shown again whenever a flow finds none.
import { failureMessage, viewerStartError } from "../../failure-text.js";

export class ViewerSlot {
  // The 3D view; undefined until made, and for good when it could not start.
  viewer;
  problem = "";
  isTried = false;
  // Settles once the view has been tried.
  tried;
  #markTried;

  constructor() {
    this.tried = new Promise((resolve) => (this.#markTried = resolve));
  }

  // Makes the view with `create()`, or keeps why it could not start.
  fill(create) {
    try {
      this.viewer = create();
    } catch (failure) {
      this.problem = viewerStartError(failureMessage(failure));
    }
    this.isTried = true;
    this.#markTried();
  }
}
