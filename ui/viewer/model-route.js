// A model file whose raw bytes wait behind the host's one-time route (see the host's
// model_route.h): fetched once, by the parse worker where the file goes to it, else by the page.
// The bytes go into one buffer of the file's size as they come, so the page or the worker holds
// one copy of them at most, and no text encoding stands between the disk and the parser.
import { MODEL_FILE_CHANGED_MESSAGE, modelFetchFailedMessage } from "./messages.js";

// Progress is told once per this share of the file, not for every piece the stream brings.
const PROGRESS_STEP = 0.01;

// The route of a model file's bytes: `url` of the page's origin and the file's `size`.
export function modelRoute(url, size) {
  return { url, size };
}

export function isModelRoute(source) {
  return typeof source?.url === "string" && Number.isSafeInteger(source?.size) && source.size >= 0;
}

// Resolves with the file's bytes in an ArrayBuffer of exactly its size. Rejects with the host's
// own text when it refuses the route, with MODEL_FILE_CHANGED_MESSAGE when the bytes are not as
// many as the host said, and with the signal's reason once `signal` aborts, which ends the fetch
// and with it the host's read. `onProgress(share)` hears how much has come.
export async function fetchModelRoute(
  { url, size },
  { signal, onProgress, fetchUrl = fetch } = {},
) {
  let response;
  try {
    response = await fetchUrl(url, { signal, cache: "no-store" });
  } catch (failure) {
    signal?.throwIfAborted();
    throw new Error(modelFetchFailedMessage(failure?.message ?? String(failure)), {
      cause: failure,
    });
  }
  if (!response.ok)
    throw new Error((await response.text()) || modelFetchFailedMessage(response.status));
  const bytes = new Uint8Array(size);
  const reader = response.body.getReader();
  let received = 0;
  let told = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      signal?.throwIfAborted();
      if (done) break;
      if (received + value.byteLength > size) throw new Error(MODEL_FILE_CHANGED_MESSAGE);
      bytes.set(value, received);
      received += value.byteLength;
      if (received / size - told >= PROGRESS_STEP) {
        told = received / size;
        onProgress?.(told);
      }
    }
  } catch (failure) {
    reader.cancel().catch(() => {});
    signal?.throwIfAborted();
    throw failure;
  }
  if (received !== size) throw new Error(MODEL_FILE_CHANGED_MESSAGE);
  if (told < 1) onProgress?.(1);
  return bytes.buffer;
}
