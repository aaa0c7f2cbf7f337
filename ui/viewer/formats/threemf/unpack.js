// The part of reading a 3MF package that needs no DOM, so that the parse worker can do it off the
// page: the entries unzipped within the budget, the document type refusal, the count of what the
// build would make, and the vertex and triangle lists of the model parts scanned into typed
// arrays. The page then parses only the rest of the XML (see threemf.js).
import { refusals, unzipBudget } from "../../limits.js";
import { buildRefusal, countBuild, refuseDocumentTypes } from "./build-limits.js";
import { scanMeshLists } from "./vertex-scan.js";
import { refuseUnreadableXml } from "./xml-limits.js";
import { unzipWithinBudgetNatively } from "./unzip.js";

// The entries that the reader reads as model parts.
export const MODEL_PART = /^3D\/.*\.model$/;

// `zip` is the zip library. Resolves with { entries, tally, scanned }: the entries (name → bytes,
// in archive order), countBuild's tally of them, and when `scan` is set the scans of the model
// parts (name → result of scanMeshLists). A build over the limits is not scanned: it is refused
// before it would be read. Rejects with the refusal or the zip library's error.
export async function unpackThreeMf(buffer, zip, { scan = false } = {}) {
  const entries = await unzipPackage(buffer, zip);
  refuseDocumentTypes(entries);
  refuseUnreadableXml(entries);
  const tally = countBuild(entries);
  const scanned = {};
  if (scan && buildRefusal(tally) === null) {
    for (const name in entries) {
      if (MODEL_PART.test(name)) scanned[name] = scanMeshLists(entries[name]);
    }
  }
  return { entries, tally, scanned };
}

function unzipPackage(buffer, zip) {
  const bytes = new Uint8Array(buffer);
  const budget = unzipBudget(bytes.length);
  return unzipWithinBudgetNatively(
    zip,
    bytes,
    budget,
    () => refusals.unzip(budget, bytes.length),
    refusals.unzipPastDeclared,
  );
}

// The buffers under everything `unpackThreeMf` made, each once, to hand them over rather than
// copy them.
export function unpackedBuffers({ entries, scanned }) {
  const buffers = new Set(Object.values(entries).map((bytes) => bytes.buffer));
  for (const scan of Object.values(scanned)) {
    if (scan === null) continue;
    for (const list of scan.vertexLists) buffers.add(list.buffer);
    for (const { indices, corners, pids } of scan.triangleLists) {
      for (const array of [indices, corners, pids]) if (array !== null) buffers.add(array.buffer);
    }
  }
  return [...buffers];
}
