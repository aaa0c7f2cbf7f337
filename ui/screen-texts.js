// The fixed texts of the screen and the rules that turn a failure into the status line's text.

export const IDLE_STATUS = "Drop a model or open a file";
export const LOADING_STATUS = "Loading model";
export const READY_STATUS = "Ready";
export const UNSUPPORTED_DROP_ERROR = "Unsupported file type";
export const THREE_MF_ERROR =
  "This 3MF uses a multi-part/project structure that this lightweight viewer cannot fully read yet.";
export const THREE_MF_HINT =
  "Open it in a slicer such as Bambu Studio, OrcaSlicer, PrusaSlicer, Cura, or Windows 3D Builder.";

// "Ready" for one model, "Ready · N models" for several.
export function readyStatus(modelCount) {
  return modelCount > 1 ? `${READY_STATUS} · ${modelCount} models` : READY_STATUS;
}

// Host commands reject with plain text, loads with Error objects; both end as one message.
export function failureMessage(failure) {
  if (failure instanceof Error) return failure.message;
  if (typeof failure?.message === "string") return failure.message;
  return String(failure);
}

// 3MF failures are nearly always packages this viewer cannot read, so they get advice instead of
// the raw message; `fileName` is the file on screen when the failure happened.
export function failureTexts(message, fileName) {
  const isThreeMf =
    fileName.toLowerCase().endsWith(".3mf") || message.toLowerCase().includes("3mf");
  if (isThreeMf) return { errorText: THREE_MF_ERROR, recoveryHint: THREE_MF_HINT };
  return { errorText: message, recoveryHint: "" };
}

// The viewer's own message is kept when it already says that the view could not start.
export function viewerStartError(message) {
  return /could not start/i.test(message) ? message : `The 3D view could not start: ${message}`;
}
