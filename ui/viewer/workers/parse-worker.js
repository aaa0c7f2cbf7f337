// Parses a file of a simple format away from the page's thread, so that the page keeps drawing
// during a big load. The file's buffer comes in, or the host's route of its bytes, which the
// worker then fetches itself so that the bytes never cross the page; the geometry's arrays go back
// as transfers: nothing is copied. A file the worker's OBJ reader declines goes back whole for the page's full
// loader. Of a 3MF package the worker unzips the entries and scans the mesh lists, which go back
// as transfers too; the page reads the rest, which needs the DOM. A CAD file is read by
// OpenCASCADE, loaded only for it, and its parts' meshes go back as transfers.
import { PLYLoader } from "three/examples/jsm/loaders/PLYLoader.js";
import { STLLoader } from "three/examples/jsm/loaders/STLLoader.js";
import { freeBuffer } from "../free-memory.js";
import { geometryToRecord } from "./geometry-record.js";
import { simpleObjGeometry } from "../formats/obj/obj-geometry.js";
import { plyGeometry } from "../formats/ply/ply-geometry.js";
import { stlGeometry } from "../formats/stl/stl-geometry.js";
import { errorRecord } from "./error-record.js";
import { fetchModelRoute } from "../model-route.js";
import { unpackThreeMf, unpackedBuffers } from "../formats/threemf/unpack.js";
import * as zip from "fflate";
import { isCadExtension, readCadRecords } from "../formats/cad/cad-records.js";
import { loadCadLibrary } from "../formats/cad/occt-library.js";
import { formatOf } from "../../formats.js";

const GEOMETRY_OF = {
  stl: (buffer) => stlGeometry(buffer, STLLoader),
  ply: (buffer) => plyGeometry(buffer, PLYLoader),
  obj: simpleObjGeometry,
};

// Shares of the parse done when each step ends, for the page's progress bar.
const PARSED = 0.8;
const LIBRARY_LOADED = 0.2;

self.onmessage = async ({ data: { extension, buffer, route } }) => {
  if (route) {
    try {
      buffer = await fetchModelRoute(route, {
        onProgress: (share) => self.postMessage({ received: share }),
      });
    } catch (error) {
      self.postMessage({ error: errorRecord(error) });
      return;
    }
  }
  if (extension === "3mf") {
    unpack(buffer);
    return;
  }
  if (isCadExtension(extension)) {
    readCad(extension, buffer);
    return;
  }
  let geometry;
  try {
    geometry = GEOMETRY_OF[extension](buffer);
  } catch (error) {
    freeBuffer(buffer);
    self.postMessage({ error: errorRecord(error) });
    return;
  }
  if (geometry === null) {
    self.postMessage({ declined: true, buffer }, [buffer]);
    return;
  }
  // The parsers copy what they keep.
  freeBuffer(buffer);
  self.postMessage({ progress: PARSED });
  // The page would work out the bounds on its own thread (for the model's stats and the first
  // frame's culling); here they cost the page nothing.
  geometry.computeBoundingBox();
  const { min, max } = geometry.boundingBox;
  const finite = [min.x, min.y, min.z, max.x, max.y, max.z].every(Number.isFinite);
  if (finite && geometry.boundingSphere === null) geometry.computeBoundingSphere();
  const { record, transfer } = geometryToRecord(geometry);
  self.postMessage({ record }, transfer);
};

async function unpack(buffer) {
  let unpacked;
  try {
    unpacked = await unpackThreeMf(buffer, zip, { scan: true });
  } catch (error) {
    self.postMessage({ error: errorRecord(error) });
    return;
  } finally {
    freeBuffer(buffer);
  }
  self.postMessage({ progress: PARSED });
  self.postMessage({ unpacked }, unpackedBuffers(unpacked));
}

// The reader's memory grows with the file and is never given back, so the page retires this
// worker once it has sent the parts.
async function readCad(extension, buffer) {
  let records;
  try {
    const occt = await loadCadLibrary();
    self.postMessage({ progress: LIBRARY_LOADED });
    records = readCadRecords(occt, extension, new Uint8Array(buffer), formatOf(extension).name);
  } catch (error) {
    self.postMessage({ error: errorRecord(error), retire: true });
    return;
  } finally {
    freeBuffer(buffer);
  }
  self.postMessage({ progress: PARSED });
  self.postMessage({ cad: records.parts, retire: true }, records.transfer);
}

self.postMessage({ ready: true });
