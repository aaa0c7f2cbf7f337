// Reads 3MF packages. Packages that spread their objects over several model parts (the 3MF
// Production Extension) are first rewritten in memory into one model part (threemf/flatten.js).
import { loadModule } from "./loaders.js";
import { refuseOversizedBuild } from "./threemf/build-limits.js";
import { flattenEntries } from "./threemf/flatten.js";
import { readThreeMf } from "./threemf/package-reader.js";
import { dressSlicerProject } from "./slicers/project.js";
import { threeMfUnit } from "./threemf/model-unit.js";
import { unpackThreeMf } from "./threemf/unpack.js";
import { releasingXmlDocuments } from "./threemf/xml-documents.js";

// Before the reader sees a package, its entries are unzipped within a budget, searched for
// document type declarations and counted, so a hostile package is refused with a message rather
// than taking the page's memory. The reader works on those entries; the package is not unzipped
// again. Once `signal` aborts, the work stops at its next step. `read` turns entries into the
// build's group; `unpack(buffer)` does the work that needs no DOM (see threemf/unpack.js): by
// default here on the page; `offPageUnpacker` hands it to the parse worker.
export async function parseThreeMf(
  buffer,
  manager,
  signal,
  { read = readThreeMf, unpack = unpackOnPage } = {},
) {
  const { entries, tally, scanned } = await unpack(buffer);
  signal?.throwIfAborted();
  // Every step that parses XML lets go of its documents when it ends (see xml-documents.js).
  const flattened = releasingXmlDocuments(() => flattenEntries(entries));
  const readReleasing = (files, scans) => releasingXmlDocuments(() => read(files, manager, scans));
  // Slicer projects keep colours and plates where the reader does not look.
  const show = (group) =>
    releasingXmlDocuments(() => {
      dressSlicerProject(group, entries);
      return withUnit(splitThreeMfGroup(group), threeMfUnit(entries));
    });
  if (flattened === null) {
    refuseOversizedBuild(entries, tally);
    return show(readReleasing(entries, scanned));
  }
  // The scans are of the parts as written, which the rewrite replaced.
  refuseOversizedBuild(flattened);
  let group;
  try {
    group = readReleasing(flattened, {});
  } catch (error) {
    // The rewrite may have produced something the reader rejects; the package as written may
    // still show. When it fails too, the first error is the one that describes the real file.
    try {
      refuseOversizedBuild(entries, tally);
      group = readReleasing(entries, scanned);
    } catch {
      throw error;
    }
  }
  return show(group);
}

// The reader scans the mesh lists of the parts it reads as it goes.
async function unpackOnPage(buffer) {
  return unpackThreeMf(buffer, await loadModule("zip"));
}

// An unpack for parseThreeMf that hands the package to `offPage` (see off-page-parse.js), which
// scans the mesh lists as well; where it does not take the file, the page unpacks it. The buffer
// may be handed over: the caller must not read it again.
export function offPageUnpacker(offPage, { signal, onProgress } = {}) {
  return async (buffer) => {
    const parsed = await offPage?.parse("3mf", buffer, { signal, onProgress });
    return parsed?.unpacked ?? unpackOnPage(buffer);
  };
}

// Returns the build items' objects; an item without triangles has no children and is left out.
export function splitThreeMfGroup(group) {
  const objects = group.children.filter((child) => child.children.length > 0 || child.isMesh);
  return objects.length > 0 ? objects : [group];
}

// Each object carries the unit its numbers are in, for the readings of measurements.
function withUnit(objects, unit) {
  for (const object of objects) object.userData.unit = unit;
  return objects;
}
