// Saving a picture of the view: the viewer draws it, the host asks the user where it goes and
// writes it.
import { commands, keys } from "../../bridge-words.js";
import { encodeBase64 } from "../../format.js";

const DEFAULT_PICTURE_NAME = "view";

// The name the save dialog suggests: the model file's name with ".png" in place of its
// extension, or "view.png" while no model is shown.
export function pictureFileName(modelFileName) {
  const base = modelFileName
    .replace(/\.[^.]*$/, "")
    .replace(/[/\\]/g, "_")
    .trim();
  return `${base || DEFAULT_PICTURE_NAME}.png`;
}

// Resolves to the path the picture was written to, or null when the user cancelled the dialog.
// `render(viewer, {scale, background})` draws the PNG.
export async function savePicture({ host, viewer, modelFileName, scale, background }, render) {
  const png = await render(viewer, { scale, background });
  const path = await host.invoke(commands.savePicture, {
    [keys.fileName]: pictureFileName(modelFileName),
    [keys.data]: encodeBase64(png),
  });
  return typeof path === "string" ? path : null;
}
