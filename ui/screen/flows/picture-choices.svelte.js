// The choices a saved picture is made with, its size as a multiple of the view's and whether it
// keeps the view's background, and the one save under way at a time.
import { savePicture } from "./save-picture.js";

export class PictureChoices {
  scale = $state(1);
  background = $state(true);
  isSaving = $state(false);

  #drawPicture;

  // `drawPicture(viewer, {scale, background})` draws a PNG of the view.
  constructor(drawPicture) {
    this.#drawPicture = drawPicture;
  }

  // Saves a picture of `viewer` through `host`, named after `modelFileName`, with the choices held
  // here unless others are given. Resolves to the path written, or null when the user cancelled
  // or a save was already under way (its dialog open); a failure rejects.
  async save({ host, viewer, modelFileName }, choices) {
    if (this.isSaving) return null;
    this.isSaving = true;
    try {
      const { scale, background } = choices ?? this;
      return await savePicture(
        { host, viewer, modelFileName, scale, background },
        this.#drawPicture,
      );
    } finally {
      this.isSaving = false;
    }
  }
}
