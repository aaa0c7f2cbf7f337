// Big files of the simple formats are parsed in a worker, so that the page keeps drawing and its
// activity indicator keeps turning while they parse. The page hands the file's buffer over, or
// the host's route of its bytes for the worker to fetch (see model-route.js), and gets the
// geometry's arrays back, nothing copied; it then makes the scene objects of them. Of a
// 3MF package the worker does what needs no DOM (see formats/threemf/unpack.js) and hands back the
// entries and the scanned mesh lists, the page parsing the rest of its XML.
import { errorFromRecord } from "./error-record.js";
import { geometryFromRecord } from "./geometry-record.js";
import { PARSER_STOPPED_MESSAGE } from "../messages.js";
import { isModelRoute } from "../model-route.js";
import { formatOf } from "../../formats.js";

// Smaller files parse on the page in a few milliseconds, less than a worker's round trip.
const OFF_PAGE_FROM_BYTES = 1024 * 1024;

export function startParseWorker() {
  return new Worker(new URL("./parse-worker.js", import.meta.url), { type: "module" });
}

// A started worker and whether it came up (false when it could not, say under a policy that
// refuses it).
function startJob(createWorker) {
  let worker;
  try {
    worker = createWorker();
  } catch {
    return { worker: null, ready: Promise.resolve(false) };
  }
  const ready = new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data?.ready === true);
    worker.onerror = (event) => {
      event.preventDefault?.();
      resolve(false);
    };
  });
  return { worker, ready };
}

// Null where the page has no workers (the unit tests' page), and the caller parses on the page.
// `fromBytes` is the smallest file sent to a worker.
export function createOffPageParser({
  createWorker = startParseWorker,
  fromBytes = OFF_PAGE_FROM_BYTES,
} = {}) {
  if (createWorker === startParseWorker && typeof Worker === "undefined") return null;
  // A worker that has parsed a file, or replaces one given up, waiting for the next file; the first
  // is started by the first file that comes.
  let waiting = null;
  // Set once a worker could not start: the page parses from then on.
  let unavailable = false;

  function warm() {
    if (!waiting && !unavailable) waiting = startJob(createWorker);
  }

  // Resolves with { geometry } made from the worker's arrays; for a 3MF package with { unpacked },
  // what unpackThreeMf gives; for a CAD file (at every size) with { cad }, its parts' records
  // (formats/cad/cad-records.js); with { buffer } when the worker
  // hands the file back for the page to parse (an OBJ file its reader declines), the buffer then
  // being the caller's; or with null when this file is not for a worker or no worker came up, the
  // caller's buffer untouched. Rejects with the parse's own failure, or with the signal's reason
  // once `signal` aborts, which ends the worker and what it held. `onProgress(share)` hears how
  // far the parse is. The buffer handed over can no longer be read by the caller. `source` is the
  // file's ArrayBuffer or its route (model-route.js); the worker fetches a route itself, the
  // caller fetching it where this resolves null, and `onReceived(share)` hears how much of the
  // file has come.
  async function parse(extension, source, { signal, onProgress, onReceived } = {}) {
    const routed = isModelRoute(source);
    const size = routed ? source.size : source.byteLength;
    // An extension alone is a name whose extension it is.
    const format = formatOf(extension);
    if (unavailable || !format?.parsedOffPage) return null;
    if (size < fromBytes && !format.cad) return null;
    signal?.throwIfAborted();
    const job = waiting ?? startJob(createWorker);
    waiting = null;
    const ready = await untilAborted(job.ready, signal, () => job.worker?.terminate());
    if (!ready) {
      job.worker?.terminate();
      unavailable = true;
      return null;
    }
    const message = routed ? { extension, route: source } : { extension, buffer: source };
    return run(job.worker, message, signal, { onProgress, onReceived });
  }

  function run(worker, message, signal, { onProgress, onReceived }) {
    return new Promise((resolve, reject) => {
      const end = (settle, value) => {
        signal?.removeEventListener("abort", onAbort);
        settle(value);
      };
      const onAbort = () => {
        worker.terminate();
        end(reject, signal.reason);
        warm();
      };
      signal?.addEventListener("abort", onAbort, { once: true });
      worker.onmessage = ({ data }) => {
        if (Object.hasOwn(data, "received")) return onReceived?.(data.received);
        if (Object.hasOwn(data, "progress")) return onProgress?.(data.progress);
        // The worker is free again and waits for the next file, unless it asks to be retired.
        if (!data.retire && !waiting && !unavailable)
          waiting = { worker, ready: Promise.resolve(true) };
        else worker.terminate();
        if (data.error) end(reject, errorFromRecord(data.error));
        else if (data.declined) end(resolve, { buffer: data.buffer });
        else if (data.unpacked) end(resolve, { unpacked: data.unpacked });
        else if (data.cad) end(resolve, { cad: data.cad });
        else end(resolve, { geometry: geometryFromRecord(data.record) });
      };
      worker.onerror = (event) => {
        event.preventDefault?.();
        worker.terminate();
        end(reject, new Error(PARSER_STOPPED_MESSAGE));
      };
      worker.postMessage(message, message.buffer ? [message.buffer] : []);
    });
  }

  function dispose() {
    unavailable = true;
    waiting?.worker?.terminate();
    waiting = null;
  }

  return { parse, dispose };
}

// `promise`, or the signal's reason once it aborts first (after `onAbort`).
function untilAborted(promise, signal, onAbort) {
  if (!signal) return promise;
  return new Promise((resolve, reject) => {
    const abort = () => {
      onAbort();
      reject(signal.reason);
    };
    signal.addEventListener("abort", abort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", abort);
        resolve(value);
      },
      (error) => {
        signal.removeEventListener("abort", abort);
        reject(error);
      },
    );
  });
}
