// Writes one coloured box per mesh format (AMF, OFF, 3DS, DAE, FBX and VRML), a Rhino 3DM file of
// two named blocks and a damaged file of each format into a folder for the real program's tests:
//
//     node testkit/models/write-mesh-formats.mjs OUTPUT_FOLDER
//
// OUTPUT_FOLDER/box.<extension>, blocks.3dm and cut.<extension>, and OUTPUT_FOLDER/boxes.json
// listing each box with its colour (0-255 channels) and stats, the 3DM file's blocks with their
// names and colours, and each damaged file with its message's start.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { DAMAGED_MESH_FILES, MESH_FORMAT_COLOURS, MESH_FORMAT_FIXTURES } from "./mesh-formats.js";
import { RHINO_BLOCKS, rhinoBlocks } from "./rhino.js";

const out = process.argv[2];
if (!out) {
  console.error("usage: write-mesh-formats.mjs OUTPUT_FOLDER");
  process.exit(2);
}
mkdirSync(out, { recursive: true });
const fixtures = MESH_FORMAT_FIXTURES.filter((fixture) => fixture.file.startsWith("box."));
const boxes = [];
for (const fixture of fixtures) {
  writeFileSync(join(out, fixture.file), fixture.bytes());
  const extension = fixture.file.split(".").pop();
  const { vertices, faces } = fixture;
  boxes.push({ file: fixture.file, colour: MESH_FORMAT_COLOURS[extension], vertices, faces });
}
const damaged = [];
for (const fixture of DAMAGED_MESH_FILES) {
  writeFileSync(join(out, fixture.file), fixture.bytes());
  damaged.push({ file: fixture.file, says: fixture.says });
}
writeFileSync(join(out, "blocks.3dm"), await rhinoBlocks());
const rhino = {
  file: "blocks.3dm",
  blocks: RHINO_BLOCKS.map(({ name, colour }) => ({ name, colour })),
};
writeFileSync(join(out, "boxes.json"), JSON.stringify({ boxes, rhino, damaged }, null, 2) + "\n");
