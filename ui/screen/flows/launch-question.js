// The question the screen asks the host once started: which file was the program launched with.
import { commands, keys } from "../../bridge-words.js";
import { markLoadStart, markStage } from "../../load-marks.js";
import { BY_ROUTE, modelFileCall } from "./model-file.js";
import { freeBuffer } from "../../viewer/free-memory.js";

// Resolves to the launch file's record (with the route of its bytes, or the bytes themselves), or
// to null when there is none or `signal` aborted the question (a newer load took its place); any
// other failure rejects. `onProgress(share)` hears how much of an answer with the bytes has come.
export async function askLaunchModel(host, signal, onProgress) {
  markLoadStart("launch-asked");
  try {
    const record = await host.invoke(
      commands.getLaunchModel,
      BY_ROUTE,
      modelFileCall(signal, onProgress),
    );
    markStage("answer");
    if (!signal.aborted) return record;
    // Bytes decoded on the way are let go now, not whenever memory is next collected.
    const data = record?.[keys.data];
    if (data instanceof Uint8Array) freeBuffer(data.buffer);
    return null;
  } catch (failure) {
    if (signal.aborted) return null;
    throw failure;
  }
}
