// The strip's picture tool: a menu that saves a picture of the view (also by its key) and holds
// the picture's choices, its size and whether it keeps the view's background.
import Camera from "@lucide/svelte/icons/camera";
import ImageDown from "@lucide/svelte/icons/image-down";
import { PICTURE_LABELS, PICTURE_SCALE_LABELS } from "../texts.js";
import { PICTURE_SCALES } from "../viewer/choices.js";

const scaleItems = PICTURE_SCALES.map((scale) => ({
  id: `picture-${scale}x`,
  label: PICTURE_SCALE_LABELS[scale],
  run: ({ screen }) => (screen.picture.scale = scale),
  pressed: ({ screen }) => screen.picture.scale === scale,
}));

export const pictureTool = {
  id: "picture",
  label: PICTURE_LABELS.menu,
  icon: Camera,
  items: [
    {
      id: "picture-save",
      label: PICTURE_LABELS.save,
      icon: ImageDown,
      keys: ["F12"],
      run: ({ screen }) => screen.savePicture(),
    },
    ...scaleItems,
    {
      id: "picture-background",
      label: PICTURE_LABELS.background,
      run: ({ screen }) => (screen.picture.background = !screen.picture.background),
      pressed: ({ screen }) => screen.picture.background,
    },
  ],
};
