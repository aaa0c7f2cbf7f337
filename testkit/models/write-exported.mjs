// Writes the model files that the UI's tests share with the thumbnailer, and their stats as the
// viewer reports them, into a folder for the host's tests:
//
//     node testkit/models/write-exported.mjs OUTPUT_FOLDER
//
// OUTPUT_FOLDER/<file> for every fixture, and OUTPUT_FOLDER/stats.txt with one line per part:
// "<file> <vertices> <faces> <points> <x> <y> <z>" (points 0 for a part of faces).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { EXPORTED_CAD_FIXTURES, EXPORTED_FIXTURES } from "./exported.js";

const out = process.argv[2];
if (!out) {
  console.error("usage: write-exported.mjs OUTPUT_FOLDER");
  process.exit(2);
}
mkdirSync(out, { recursive: true });
const lines = [];
for (const fixture of [...EXPORTED_FIXTURES, ...EXPORTED_CAD_FIXTURES]) {
  writeFileSync(join(out, fixture.file), await fixture.bytes());
  for (const { vertices, faces, points = 0, boundingBox: b } of fixture.parts) {
    lines.push([fixture.file, vertices, faces, points, b.x, b.y, b.z].join(" "));
  }
}
writeFileSync(join(out, "stats.txt"), lines.join("\n") + "\n");
