// The texts of the screen and its view tools, in one place. Why a file cannot be shown, the 3D
// engine (ui/viewer) says in its own words, which the screen passes on.
import { extensionListText, freeUpAxisFormatNames } from "./formats.js";

export const PRODUCT_NAME = "VORN 3D Viewer";
// The product's version, handed to the build from the host's CMake project (see vite.config.js).
export const VERSION_LINE = `Version ${import.meta.env.VORN_VERSION}`;

export const IDLE_STATUS = "Drop a model or open a file";
export const LOADING_STATUS = "Loading model";
export const READY_STATUS = "Ready";
export const LOAD_PROGRESS_LABEL = "Loading progress";
// Without the host's full stop ("Unsupported file type.") and without the import's extension: the
// three refusals are worded apart on purpose.
export const UNSUPPORTED_DROP_ERROR = "Unsupported file type";
export const THREE_MF_ERROR =
  "This 3MF uses a multi-part/project structure that this lightweight viewer cannot fully read yet.";
export const THREE_MF_HINT =
  "Open it in a slicer such as Bambu Studio, OrcaSlicer, PrusaSlicer, Cura, or Windows 3D Builder.";
export const MISSING_MODEL_FILE_ERROR = "The host did not send a model file.";
export const UNREADABLE_MODEL_DATA_ERROR =
  "The model file's data arrived damaged and could not be read.";
export const VIEW_START_ERROR_PREFIX = "The 3D view could not start: ";

export const OPEN_LABEL = "Open";
export const LOADING_LABEL = "Loading";
export const ABOUT_LABEL = "About";
export const DROP_OVERLAY_TEXT = "Drop model to view";
export const EMPTY_STATE_TEXT = `Open or drop ${extensionListText}`;

export const STATS_PANEL_LABEL = "Model stats";
export const MODEL_LIST_LABEL = "Models in file";
export const MODELS_HEADING = "Models";
// The entry of the model list that shows every part of a file together, where its build puts them.
export const ALL_PARTS_LABEL = "All parts";
export const STATS_HEADING = "Stats";
export const VERTICES_LABEL = "Vertices";
export const FACES_LABEL = "Faces";
export const POINTS_LABEL = "Points";
export const BOUNDING_BOX_LABEL = "Bounding box";
export const NO_MODEL_TEXT = "No model loaded";
export const OPEN_IN_DEFAULT_APP_LABEL = "Open in default app";

export const PICTURE_LABELS = Object.freeze({
  menu: "Picture of the view",
  save: "Save picture as PNG",
  background: "With background",
});
export const PICTURE_SCALE_LABELS = Object.freeze({
  1: "Picture at the view's size",
  2: "Picture at twice the view's size",
});
// The saved picture's path, in the status line.
export const pictureSavedStatus = (path) => `Picture saved: ${path}`;

export const CLOSE_ABOUT_LABEL = "Close about dialog";
export const CLOSE_LABEL = "Close";
export const ABOUT_TEXT =
  "A lightweight desktop viewer for local 3D files, part of the Kelvane Library.";
export const LINK_LABELS = Object.freeze({
  kelvaneLibrary: "Kelvane Library",
  brightfold: "Brightfold",
  vornSolutions: "Vorn Solutions",
});
export const COPYRIGHT_HOLDER = "Vorn Solutions";
export const copyrightLine = (year) => `Copyright © ${year} `;
export const LICENCE_TEXT =
  "VORN 3D Viewer is released under the MIT License. It includes open-source software: three.js (MIT), Svelte (MIT), fflate (MIT), Chevrotain (Apache 2.0), Lucide icons (ISC), and the Draco (Apache 2.0), Basis Universal (Apache 2.0) and meshoptimizer (MIT) decoders. It reads Rhino 3DM files with rhino3dm (MIT), and CAD files with OpenCASCADE through occt-import-js (LGPL-2.1), installed beside the program as files of their own with their licence, which may be replaced.";

// The tooltip of a model list entry's number.
export const vertexCountText = (count) => `${count} vertices`;
// The same tooltip for a point cloud, whose vertices are its points.
export const pointCountText = (count) => `${count} points`;

// What a plate heading of the model list shows beside its name.
export function plateObjectsText(count) {
  return count === 1 ? "1 object" : `${count} objects`;
}

// "Ready" for one model, "Ready · N models" for several; then, for each kind of side file that
// could not be read, how many and which: "Ready · 1 texture missing (wood.png)".
export function readyStatus(modelCount, missingSideFiles = []) {
  const parts = [modelCount > 1 ? `${READY_STATUS} · ${modelCount} models` : READY_STATUS];
  const kinds = new Map();
  for (const entry of missingSideFiles)
    kinds.set(entry.kind, [...(kinds.get(entry.kind) ?? []), entry]);
  for (const [kind, entries] of kinds) parts.push(missingText(kind, entries));
  return parts.join(" · ");
}

const MISSING_NAMES_SHOWN = 3;
const PLURALS = { "material library": "material libraries" };

function missingText(kind, entries) {
  const noun = entries.length === 1 ? kind : (PLURALS[kind] ?? `${kind}s`);
  const names = entries.slice(0, MISSING_NAMES_SHOWN).map((entry) => entry.reference);
  if (entries.length > MISSING_NAMES_SHOWN) names.push("…");
  return `${entries.length} ${noun} missing (${names.join(", ")})`;
}

// The legal lines with their emphasised words apart, so the dialog can set them in bold.
export const WARRANTY_TEXT = Object.freeze({
  before: "This program is provided as is, ",
  emphasis: "without warranty",
  after: " of any kind, express or implied.",
});

// The view tools: the strip's buttons (each also its tooltip and its line on the key card).
export const TOOL_STRIP_LABEL = "View tools";
export const TOOL_LABELS = Object.freeze({
  reset: "Reset to the framed view",
  views: "Standard views",
  front: "Front view",
  back: "Back view",
  left: "Left view",
  right: "Right view",
  top: "Top view",
  bottom: "Bottom view",
  iso: "Iso view",
  projection: "Orthographic view (off: perspective)",
  upAxis: `Up axis Y or Z (${freeUpAxisFormatNames.join(", ")})`,
  display: "Display mode: shaded, edges, wireframe",
  shaded: "Shaded",
  edges: "Shaded with edges",
  wireframe: "Wireframe",
  section: "Section",
  measure: "Measure",
  clearMeasurement: "Clear the measurement",
  keys: "Keyboard keys",
});
export const KEY_CARD_TITLE = "Keys";
// What the mouse does in the view, listed on the key card below the keys.
export const KEY_CARD_MOUSE_TITLE = "Mouse";
export const KEY_CARD_MOUSE_LINES = Object.freeze([
  { input: "Left drag", action: "Orbit" },
  { input: "Right drag", action: "Pan (or Shift and left drag)" },
  { input: "Wheel", action: "Zoom (or middle drag)" },
  { input: "Double-click", action: "The background: reset to the framed view" },
]);
export const KEY_CARD_CLOSE_LABEL = "Close the key card";
export const upAxisBadge = (axis) => axis.toUpperCase();
// Why the display modes are off for a point cloud.
export const POINTS_DISPLAY_NOTE = "A point cloud has no faces to draw lines along";
export const upAxisFixedNote = (axis) =>
  `Up axis ${axis.toUpperCase()}, as the file's format sets it`;
// Said after the model's status when the lines of a display mode took a noticeable time.
export const linesBuiltNote = (status, seconds, mode) =>
  `${status} · ${mode === "wireframe" ? "wireframe" : "edges"} built in ${seconds.toFixed(1)} s`;

// The inspecting tools: section, measuring, area and volume.
export const SECTION_AXIS_LABEL = "Section axis";
export const SECTION_POSITION_LABEL = "Section position";
export const FLIP_SECTION_LABEL = "Flip section";
export const MEASURE_HINT = "Click two points on the model";
export const MEASURE_NEXT_HINT = "Click a second point";
export const DISTANCE_LABEL = "Distance";
export const SURFACE_AREA_LABEL = "Surface area";
export const VOLUME_LABEL = "Volume";
// Shown for the volume of a mesh that is not closed, which encloses nothing, and for the area and
// volume of a point cloud, which has no surface.
export const NO_VALUE_TEXT = "—";
export const MEASURING_TEXT = "Measuring…";

// The status line after the page's process ended and the host loaded the page again: `reason` is
// the host's ("memory" when the system stopped it for its memory use), `loadingName` the file
// that was loading then, if any. That file is not opened again by itself: it may be the cause.
export function viewRestartedText(reason, loadingName) {
  const cause =
    reason === "memory"
      ? "The view ran out of memory and had to restart."
      : "The view stopped working and had to restart.";
  if (!loadingName) return cause;
  return `${cause} It was loading ${loadingName}, which was not opened again.`;
}

// The animation control over the view, shown for a model with animations.
export const ANIMATION_CONTROL_LABEL = "Animation";
export const ANIMATION_PLAY_LABEL = "Play animation";
export const ANIMATION_PAUSE_LABEL = "Pause animation";
export const ANIMATION_CHOICE_LABEL = "Animation to play";
export const ANIMATION_TIME_LABEL = "Animation time";
export const ANIMATIONS_LABEL = "Animations";
export const animationTimeText = (time, duration) =>
  `${time.toFixed(1)} / ${duration.toFixed(1)} s`;
