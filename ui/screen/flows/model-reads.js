// The reads of a model file from the host for the screen's loads: each asks its command, with the
// load's signal, for the route of the file's raw bytes, and unpacks the record; the viewer then
// fetches the bytes (see viewer/model-route.js). A record that brings the bytes as base64 instead
// is taken as before, `onProgress` hearing how much of it has come.
import { commands, keys } from "../../bridge-words.js";
import { markLoadStart, markStage } from "../../load-marks.js";
import { BY_ROUTE, modelFileCall, unpackModelFile } from "./model-file.js";
import { freeBuffer } from "../../viewer/free-memory.js";

// The file at `path`, named by a second launch.
export const readFromPath = (host, path, onProgress) => async (signal) => {
  const record = await host.invoke(
    commands.readModelPath,
    { [keys.filePath]: path, ...BY_ROUTE },
    modelFileCall(signal, onProgress),
  );
  markStage("answer");
  return unpackModelFile(record, path);
};

// The file the user picks in the open dialog, or null when the dialog was cancelled.
export const readFromDialog = (host, onProgress) => async (signal) => {
  const record = await host.invoke(
    commands.openModelFile,
    BY_ROUTE,
    modelFileCall(signal, onProgress),
  );
  return record == null ? null : unpackModelFile(record, "");
};

// The question the screen asks the host once started: which file was the program launched with.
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

// The launch file's record, which the host handed over before the load began. What it holds (a
// route, bytes or a short base64 text) is let go once unpacked.
export function readRecordOnce(record) {
  return async () => {
    const taken = record;
    record = null;
    return unpackModelFile(taken, "");
  };
}
