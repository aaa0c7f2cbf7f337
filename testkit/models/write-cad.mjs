// Writes the CAD fixtures as files, for the tests of the real program and the benchmarks:
//
//     node testkit/models/write-cad.mjs <output folder> [--big BYTES]
//
// cube.step, blocks.step (two named, coloured parts), box.igs and box.brep; with --big, also
// grid.step, an assembly of prisms of at least BYTES.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { bigStepAssembly, brepBox, igesBox, stepPart, twoPartStep } from "./cad.js";

const [folder, flag, size] = process.argv.slice(2);
if (!folder || (flag && (flag !== "--big" || !(Number(size) > 0)))) {
  console.error("usage: write-cad.mjs <output folder> [--big BYTES]");
  process.exit(2);
}
const files = {
  "cube.step": () => stepPart({ name: "Cube", max: [10, 10, 10] }),
  "blocks.step": twoPartStep,
  "box.igs": () => igesBox({ max: [10, 20, 30] }),
  "box.brep": () => brepBox({ max: [30, 20, 10] }),
  ...(flag && { "grid.step": () => bigStepAssembly(Number(size)) }),
};
for (const [name, make] of Object.entries(files)) writeFileSync(join(folder, name), make());
