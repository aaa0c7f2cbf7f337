// Turns a failure into what the status line and the recovery box say.
import { fileExtension } from "./formats.js";
import { THREE_MF_ERROR, THREE_MF_HINT, VIEW_START_ERROR_PREFIX } from "./texts.js";

// Host commands reject with plain text, loads with Error objects; both end as one message.
export function failureMessage(failure) {
  if (failure instanceof Error) return failure.message;
  if (typeof failure?.message === "string") return failure.message;
  return String(failure);
}

// 3MF failures are nearly always packages this viewer cannot read, so they get advice instead of
// the raw message; `fileName` is the file on screen when the failure happened. A file refused for
// passing one of the viewer's limits keeps its own message, which names the limit, and the
// advice to open it elsewhere.
export function failureTexts(message, fileName, refused = false) {
  const isThreeMf = fileExtension(fileName) === "3mf" || message.toLowerCase().includes("3mf");
  if (isThreeMf) {
    return { errorText: refused ? message : THREE_MF_ERROR, recoveryHint: THREE_MF_HINT };
  }
  return { errorText: message, recoveryHint: "" };
}

// The viewer's own message is kept when it already says that the view could not start.
export function viewerStartError(message) {
  return /could not start/i.test(message) ? message : `${VIEW_START_ERROR_PREFIX}${message}`;
}
