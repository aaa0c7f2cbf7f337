// The reader of the files beside a model opened from a path or dropped from one.
import { commands, keys } from "../../bridge-words.js";
import { formatOf } from "../../formats.js";
import { createSideFiles } from "../../viewer/formats/side-files.js";

// The drop's data under which the host's drop relay hands over the side-file route of a dropped
// model, when the drop came from a local file.
const DROPPED_SIDE_ROUTE_TYPE = "application/x-vorn-side-route";

// The side-file route that a drop brings along, or "".
export function droppedSideRoute(dataTransfer) {
  return dataTransfer.getData(DROPPED_SIDE_ROUTE_TYPE);
}

// Resolves to the side-file reader of the model at `path`, or of a dropped one whose drop brought
// `sideRoute`; to undefined for the formats that name no such files and when the host offers no
// route for it (an older host, a folder it could not open, a newer model handed out meanwhile).
export async function sideFilesOf(host, fileName, path, sideRoute = "") {
  if (!formatOf(fileName)?.sideFiles) return undefined;
  if (sideRoute) return createSideFiles(sideRoute);
  if (!path) return undefined;
  try {
    const route = await host.invoke(commands.sideFileRoute, { [keys.filePath]: path });
    return typeof route === "string" ? createSideFiles(route) : undefined;
  } catch {
    return undefined;
  }
}
