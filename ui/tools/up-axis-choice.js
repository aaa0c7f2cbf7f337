// The up axis chosen for files that carry none, kept across runs in the page's local storage.
// Storage that is missing, full or refused only costs the memory of the choice.
import { UP_AXES } from "../viewer/up-axis.js";

export const UP_AXIS_KEY = "vorn.upAxis";

export function readUpAxis(storage) {
  try {
    const stored = storage?.getItem(UP_AXIS_KEY);
    return UP_AXES.includes(stored) ? stored : "y";
  } catch {
    return "y";
  }
}

export function writeUpAxis(storage, axis) {
  try {
    storage?.setItem(UP_AXIS_KEY, axis);
  } catch {
    // The choice still holds for this run.
  }
}

// The page's local storage, or null where the page may not have one.
export function pageStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
