// Lines of a display mode that took noticeable time to build are mentioned after the model's
// status, once the model is shown and nothing went wrong.
import { linesBuiltNote, readyStatus } from "../texts.js";

const SLOW_LINES_SECONDS = 0.5;

export function noteSlowLines(screen, seconds, mode) {
  if (seconds <= SLOW_LINES_SECONDS || screen.isLoading || screen.errorText) return;
  if (screen.modelList.length === 0) return;
  screen.statusText = linesBuiltNote(readyStatus(screen.modelList.length), seconds, mode);
}
