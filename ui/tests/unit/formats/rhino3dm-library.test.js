// The build's rewrite of rhino3dm's script: the package's script comes out free of compiled source
// text and still reads and writes a 3DM file where compiling text is forbidden, and a script that
// the rewrite does not fit (another version of the package) fails the build instead of shipping.
import { describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  RHINO3DM_SCRIPT,
  RHINO3DM_WASM,
  patchRhino3dm,
} from "../../../../scripts/rhino3dm-library.mjs";

const original = readFileSync(RHINO3DM_SCRIPT, "utf8");

// A mesh written to a 3DM file and read back, by the rewritten script in a Node that refuses to
// compile source text (as the page's content policy does): what the file gives back.
const ROUND_TRIP = `
const start = require(process.argv[2]);
const wasmBinary = require("node:fs").readFileSync(process.argv[3]);
start({ wasmBinary }).then((rhino) => {
  const doc = new rhino.File3dm();
  const mesh = new rhino.Mesh();
  for (const [x, y] of [[0, 0], [1, 0], [0, 1]]) mesh.vertices().add(x, y, 0);
  mesh.faces().addTriFace(0, 1, 2);
  const attributes = new rhino.ObjectAttributes();
  attributes.name = "Triangle";
  attributes.colorSource = rhino.ObjectColorSource.ColorFromObject;
  attributes.objectColor = { r: 200, g: 10, b: 20, a: 255 };
  doc.objects().add(mesh, attributes);
  const read = rhino.File3dm.fromByteArray(doc.toByteArray());
  const object = read.objects().get(0);
  console.log(JSON.stringify({
    name: object.attributes().name,
    colour: object.attributes().drawColor(read),
    kind: object.geometry().objectType.constructor.name,
    triangles: object.geometry().faces().triangleCount,
    damaged: rhino.File3dm.fromByteArray(new Uint8Array(64)),
  }));
});
`;

function roundTrip(script) {
  const folder = mkdtempSync(join(tmpdir(), "vorn-rhino3dm-"));
  try {
    writeFileSync(join(folder, "rhino3dm.cjs"), script);
    writeFileSync(join(folder, "round-trip.cjs"), ROUND_TRIP);
    const out = execFileSync(
      process.execPath,
      [
        "--disallow-code-generation-from-strings",
        join(folder, "round-trip.cjs"),
        join(folder, "rhino3dm.cjs"),
        RHINO3DM_WASM,
      ],
      { encoding: "utf8", timeout: 60000, stdio: ["ignore", "pipe", "pipe"] },
    );
    return JSON.parse(out.trim().split("\n").pop());
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

describe("rhino3dm's script as the build rewrites it", () => {
  it("compiles no source text and still reads and writes a 3DM file", () => {
    const patched = patchRhino3dm(original);
    expect(patched.match(/\bnew Function\b|(?<![\w$])(Function|eval)\s*\(/)).toBeNull();
    expect(roundTrip(patched)).toEqual({
      name: "Triangle",
      colour: { r: 200, g: 10, b: 20, a: 255 },
      // The loader's worker tells objects apart by these names.
      kind: "ObjectType_Mesh",
      triangles: 1,
      damaged: null,
    });
  }, 60000);

  it("is needed: the package's own script does not start where text is not compiled", () => {
    expect(() => roundTrip(original)).toThrow(/Code generation from strings disallowed/);
  }, 60000);

  it.each([
    [
      "a leftover new Function",
      `${original}\nvar late=new Function("return 1");`,
      /still compiles/,
    ],
    ["a leftover Function call", `${original}\nvar late=Function("return 1");`, /still compiles/],
    ["a leftover eval", `${original}\nvar late=eval("1");`, /still compiles/],
    [
      "a binding maker renamed by another version",
      original.replace("function craftEmvalAllocator(", "function makeEmvalAllocator("),
      /constructor caller .* is not where it was expected/,
    ],
    [
      "a binding maker that no longer ends as it did",
      original.replace('("return this")()}', '("return this").call()}'),
      /global object does not end as expected/,
    ],
  ])("refuses a script with %s", (_, script, message) => {
    expect(() => patchRhino3dm(script)).toThrow(message);
  });
});
