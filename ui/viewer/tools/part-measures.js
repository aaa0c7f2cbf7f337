// Surface area and volume of a shown part. Small parts are measured at once; from
// WORKER_TRIANGLES triangles on, a worker does it, so that the view keeps answering.
import { collectMeshData } from "./measure-data.js";
import { measureMeshes, triangleCount } from "../workers/mesh-measures.js";

const WORKER_TRIANGLES = 200_000;

function startWorker() {
  return new Worker(new URL("../workers/measures-worker.js", import.meta.url), { type: "module" });
}

// Resolves to { area, volume } (volume null for a mesh that is not closed, both null for points
// without faces, which bound no surface). `signal` stops a
// measurement whose result nobody wants any more; it then rejects with an AbortError.
export async function measurePart(
  object,
  { signal, workerFrom = WORKER_TRIANGLES, createWorker = startWorker } = {},
) {
  const meshes = collectMeshData(object);
  if (meshes.length === 0 && holdsPoints(object)) return { area: null, volume: null };
  const triangles = meshes.reduce((sum, mesh) => sum + triangleCount(mesh), 0);
  if (triangles < workerFrom) return measureMeshes(meshes);
  return inWorker(meshes, signal, createWorker);
}

function inWorker(meshes, signal, createWorker) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError());
    const worker = createWorker();
    const finish = () => {
      worker.terminate();
      signal?.removeEventListener("abort", onAbort);
    };
    const onAbort = () => {
      finish();
      reject(abortError());
    };
    signal?.addEventListener("abort", onAbort);
    worker.onmessage = ({ data }) => {
      finish();
      if (data.error) reject(new Error(data.error));
      else resolve(data.result);
    };
    worker.onerror = (event) => {
      finish();
      event.preventDefault?.();
      reject(new Error(event.message || "The measuring worker failed to start."));
    };
    const transfer = meshes.flatMap((mesh) => [mesh.positions.buffer, mesh.index?.buffer]);
    worker.postMessage({ meshes }, transfer.filter(Boolean));
  });
}

function abortError() {
  const error = new Error("Measuring was stopped.");
  error.name = "AbortError";
  return error;
}

function holdsPoints(object) {
  let found = false;
  object.traverse((node) => {
    found ||= node.isPoints === true && node.geometry?.getAttribute("position")?.count > 0;
  });
  return found;
}
