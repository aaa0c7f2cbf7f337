// The page's route without the page: occt-import-js (OpenCASCADE in WebAssembly) reads a STEP file
// in Node with the viewer's tessellation and the records the parse worker makes of it. Prints the
// set-up, read and record times, the triangles and the peak resident size. Run by bench/cad_open.py.
//
//     node bench/occt_wasm.mjs FILE.step
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { readCadRecords } from "../ui/viewer/formats/cad/cad-records.js";

const file = process.argv[2];
if (!file) {
  console.error("usage: occt_wasm.mjs FILE.step");
  process.exit(2);
}
const start = performance.now();
const occt = await createRequire(import.meta.url)("occt-import-js")();
const ready = performance.now();
const { parts } = readCadRecords(occt, "step", readFileSync(file), "STEP");
const read = performance.now();
let triangles = 0;
for (const part of parts) for (const mesh of part.meshes) triangles += mesh.index.length / 3;
console.log(`setup_ms ${(ready - start).toFixed(0)}`);
console.log(`read_ms ${(read - ready).toFixed(0)}`);
console.log(`total_ms ${(read - start).toFixed(0)}`);
console.log(`triangles ${triangles}`);
console.log(`parts ${parts.length}`);
console.log(`peak_rss_kb ${process.resourceUsage().maxRSS}`);
