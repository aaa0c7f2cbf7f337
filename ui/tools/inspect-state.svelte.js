// The state of the inspecting tools around the 3D view: the section's settings, the measurement
// and its reading, and the area and volume of the shown part. Everything goes back to its start
// whenever another part is shown (a new file, another model of the file). The viewer and its
// tools come in from outside, so tests can hand in fakes.
import { failureMessage } from "../failure-text.js";

// `viewer` is the 3D view; `createSection(viewer)` and `createMeasureTool(viewer, onChange)` make
// its tools; `measurePart(object, { signal })` yields a part's { area, volume }.
export class InspectState {
  sectionOn = $state(false);
  sectionAxis = $state("y");
  sectionFraction = $state(0.5);
  sectionFlipped = $state(false);

  measureOn = $state(false);
  // null, or { points, distance, x, y, z } in the file's numbers (see the measuring tool).
  measurement = $state.raw(null);
  // The unit of the shown part's numbers ("mm"), or "" where the file declares none.
  unit = $state("");

  // { area, volume } of the shown part, volume null where it is not closed, both null for a point
  // cloud; null while measuring.
  partMeasures = $state.raw(null);
  partMeasuresError = $state("");

  #viewer;
  #section;
  #measure;
  #measurePart;
  #measuring = null;
  #unsubscribe = () => {};

  constructor({ viewer, createSection, createMeasureTool, measurePart }) {
    this.#viewer = viewer;
    this.#section = createSection(viewer);
    this.#measure = createMeasureTool(viewer, (reading) => (this.measurement = reading));
    this.#measurePart = measurePart;
    this.#unsubscribe = viewer.onPartShown((part) => this.#partShown(part));
    if (viewer.shownPart) this.#partShown(viewer.shownPart);
  }

  toggleSection() {
    this.sectionOn = !this.sectionOn;
    this.#applySection();
  }

  setSectionAxis(axis) {
    this.sectionAxis = axis;
    this.#applySection();
  }

  setSectionFraction(fraction) {
    this.sectionFraction = fraction;
    this.#applySection();
  }

  flipSection() {
    this.sectionFlipped = !this.sectionFlipped;
    this.#applySection();
  }

  toggleMeasure() {
    this.measureOn = !this.measureOn;
    if (this.measureOn && this.#viewer.shownPart)
      this.#measure.start(this.#viewer.shownPart.object);
    else this.#measure.stop();
    if (!this.measureOn) this.measurement = null;
  }

  // Escape: forgets the points; the tool stays on for the next two clicks. True when there was
  // something to clear.
  clearMeasurement() {
    if (!this.measurement) return false;
    this.#measure.clear();
    this.measurement = null;
    return true;
  }

  dispose() {
    this.#unsubscribe();
    this.#measuring?.abort();
    this.#section.dispose();
    this.#measure.dispose();
  }

  #applySection() {
    const part = this.#viewer.shownPart;
    if (!this.sectionOn || !part) {
      this.#section.hide();
      return;
    }
    this.#section.show(part.object, {
      axis: this.sectionAxis,
      fraction: this.sectionFraction,
      flipped: this.sectionFlipped,
    });
  }

  #partShown(part) {
    this.#section.reset();
    this.sectionOn = false;
    this.sectionFraction = 0.5;
    this.sectionFlipped = false;
    this.#measure.stop();
    this.measureOn = false;
    this.measurement = null;
    this.unit = part.object.userData.unit ?? "";
    this.#startMeasuring(part);
  }

  async #startMeasuring(part) {
    this.#measuring?.abort();
    const run = new AbortController();
    this.#measuring = run;
    this.partMeasures = null;
    this.partMeasuresError = "";
    try {
      const measures = await this.#measurePart(part.object, { signal: run.signal });
      if (run === this.#measuring) this.partMeasures = measures;
    } catch (failure) {
      if (run === this.#measuring && failure?.name !== "AbortError") {
        this.partMeasuresError = failureMessage(failure);
      }
    }
  }
}
