// What a drop on the window hands the screen.
import { UNSUPPORTED_DROP_ERROR } from "../../texts.js";
import { isSupportedFile } from "../../formats.js";
import { droppedSideRoute } from "./side-file-reader.js";

// The read of the drop's first file, with the side-file route the host's drop relay gave it;
// `{ error }` for a file the viewer does not take; null when the drop holds no file.
export function readDrop(dataTransfer) {
  const file = dataTransfer?.files?.[0];
  if (!file) return null;
  if (!isSupportedFile(file.name)) return { error: UNSUPPORTED_DROP_ERROR };
  const sideRoute = droppedSideRoute(dataTransfer);
  return {
    read: async () => ({
      fileName: file.name,
      bytes: new Uint8Array(await file.arrayBuffer()),
      path: "",
      sideRoute,
    }),
  };
}
