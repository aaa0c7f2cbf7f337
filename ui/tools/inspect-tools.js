// Puts the inspecting tools on a 3D view, with the view's colours from the palette.
import { createMeasureTool } from "../viewer/tools/measure-tool.js";
import { measurePart } from "../viewer/tools/part-measures.js";
import { createSection } from "../viewer/tools/section.js";
import { InspectState } from "./inspect-state.svelte.js";

export function createInspectState(viewer, colors) {
  return new InspectState({
    viewer,
    createSection: (view) => createSection(view, { capColor: colors.sectionCap }),
    createMeasureTool: (view, onChange) =>
      createMeasureTool(view, { color: colors.measure, onChange }),
    measurePart,
  });
}
