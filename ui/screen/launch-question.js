// The question the screen asks the host once started: which file was the program launched with.
import { markLoadStart, markStage } from "../load-marks.js";

// Resolves to the launch file's record, or to null when there is none or `signal` aborted the
// question (a newer load took its place); any other failure rejects. `onProgress(share)` hears
// how much of a long answer has come.
export async function askLaunchModel(host, signal, onProgress) {
  markLoadStart("launch-asked");
  try {
    const record = await host.invoke("get_launch_model", {}, { signal, onProgress });
    markStage("answer");
    return signal.aborted ? null : record;
  } catch (failure) {
    if (signal.aborted) return null;
    throw failure;
  }
}
