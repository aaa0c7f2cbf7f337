// The tools of the strip, in strip order: one entry per tool, so that a new tool plugs in with an
// entry here and, where it needs one, a component of its own. An entry holds:
// - `id`, and `label`: the button's tooltip and accessible name, and its line on the key card;
// - `icon`: a Lucide icon component, for a button on the strip (an entry without one has only keys);
// - `keys`: the KeyboardEvent.key values that run it (letters in either case), `keyText` how the
//   key card writes them;
// - `run(context, event)`, with context = { tools: the ToolState, screen: the ScreenState,
//   inspect: the InspectState of the section and measuring tools, absent without a 3D view };
// - `pressed(context)`: for a switch, whether it is on; `badge(context)`: a short text on the button;
//   `title(context)`: a tooltip that says more than the label; `disabled(context)`: whether the
//   tool does nothing now (its button and keys then do nothing, and its tooltip says why);
// - `items`: a menu of entries of the same shape, opened by the button;
// - `panel`: a component the strip shows beside itself, given `context`.
import ArrowUpFromLine from "@lucide/svelte/icons/arrow-up-from-line";
import Box from "@lucide/svelte/icons/box";
import Grid3x3 from "@lucide/svelte/icons/grid-3x3";
import House from "@lucide/svelte/icons/house";
import Keyboard from "@lucide/svelte/icons/keyboard";
import Layers2 from "@lucide/svelte/icons/layers-2";
import Rotate3d from "@lucide/svelte/icons/rotate-3d";
import Ruler from "@lucide/svelte/icons/ruler";
import Scan from "@lucide/svelte/icons/scan";
import ScissorsLineDashed from "@lucide/svelte/icons/scissors-line-dashed";
import Square from "@lucide/svelte/icons/square";
import { POINTS_DISPLAY_NOTE, TOOL_LABELS, upAxisBadge, upAxisFixedNote } from "../texts.js";
import { DISPLAY_MODES, STANDARD_VIEWS, isPointCloud } from "../viewer/choices.js";
import { fixedUpAxis } from "../viewer/up-axis.js";
import MeasureReadout from "./MeasureReadout.svelte";
import SectionControls from "./SectionControls.svelte";
import { pictureTool } from "./picture-tool.js";

const VIEW_KEYS = ["1", "2", "3", "4", "5", "6", "7"];
const MODE_ICONS = { shaded: Square, edges: Box, wireframe: Grid3x3 };

const viewItems = Object.keys(STANDARD_VIEWS).map((name, index) => ({
  id: `view-${name}`,
  label: TOOL_LABELS[name],
  keys: [VIEW_KEYS[index]],
  run: ({ tools }) => tools.setView(name),
}));

const modeItems = DISPLAY_MODES.map((mode) => ({
  id: `mode-${mode}`,
  label: TOOL_LABELS[mode],
  icon: MODE_ICONS[mode],
  run: ({ tools }) => tools.setDisplayMode(mode),
  pressed: ({ tools }) => tools.displayMode === mode,
}));

const nextOf = (list, value) => list[(list.indexOf(value) + 1) % list.length];

// The up axis the open file is shown with: its format's, or the user's choice.
export const shownUpAxis = ({ tools, screen }) =>
  fixedUpAxis(screen.shownFileName ?? "") ?? tools.upAxis;

export const toolList = [
  {
    id: "reset",
    label: TOOL_LABELS.reset,
    icon: House,
    keys: ["Home"],
    run: ({ tools }) => tools.resetView(),
  },
  { id: "views", label: TOOL_LABELS.views, icon: Rotate3d, keyText: "1–7", items: viewItems },
  {
    id: "projection",
    label: TOOL_LABELS.projection,
    icon: Scan,
    keys: ["o"],
    keyText: "O",
    run: ({ tools }) =>
      tools.setProjection(tools.projection === "perspective" ? "orthographic" : "perspective"),
    pressed: ({ tools }) => tools.projection === "orthographic",
  },
  {
    id: "up-axis",
    label: TOOL_LABELS.upAxis,
    icon: ArrowUpFromLine,
    keys: ["u"],
    keyText: "U",
    run: ({ tools }) => tools.setUpAxis(tools.upAxis === "y" ? "z" : "y"),
    // A file whose format fixes its axis would take no notice, and the choice is kept for the
    // files that have none.
    disabled: ({ screen }) => fixedUpAxis(screen.shownFileName ?? "") !== null,
    badge: (context) => upAxisBadge(shownUpAxis(context)),
    title: ({ screen }) => {
      const fixed = fixedUpAxis(screen.shownFileName ?? "");
      return fixed ? `${TOOL_LABELS.upAxis} · ${upAxisFixedNote(fixed)}` : TOOL_LABELS.upAxis;
    },
  },
  {
    id: "display",
    label: TOOL_LABELS.display,
    icon: Layers2,
    keys: ["d"],
    keyText: "D",
    run: ({ tools }) => tools.setDisplayMode(nextOf(DISPLAY_MODES, tools.displayMode)),
    items: modeItems,
    // Edges and wireframe are lines along faces, which a point cloud has none of; its points are
    // drawn alike in every mode.
    disabled: ({ screen }) => isPointCloud(screen.currentStats),
    title: ({ screen }) =>
      isPointCloud(screen.currentStats)
        ? `${TOOL_LABELS.display} · ${POINTS_DISPLAY_NOTE}`
        : TOOL_LABELS.display,
  },
  {
    id: "section",
    label: TOOL_LABELS.section,
    icon: ScissorsLineDashed,
    keys: ["s"],
    keyText: "S",
    run: ({ inspect }) => inspect?.toggleSection(),
    pressed: ({ inspect }) => inspect?.sectionOn ?? false,
    panel: SectionControls,
  },
  {
    id: "measure",
    label: TOOL_LABELS.measure,
    icon: Ruler,
    keys: ["m"],
    keyText: "M",
    run: ({ inspect }) => inspect?.toggleMeasure(),
    pressed: ({ inspect }) => inspect?.measureOn ?? false,
    panel: MeasureReadout,
  },
  // Keys only: Escape forgets the measured points (the menus and the key card close first).
  {
    id: "clear-measurement",
    label: TOOL_LABELS.clearMeasurement,
    keys: ["Escape"],
    run: ({ inspect }) => inspect?.clearMeasurement(),
  },
  pictureTool,
  {
    id: "keys",
    label: TOOL_LABELS.keys,
    icon: Keyboard,
    keys: ["?"],
    run: ({ tools }) => (tools.isKeyCardOpen = !tools.isKeyCardOpen),
    pressed: ({ tools }) => tools.isKeyCardOpen,
  },
];
