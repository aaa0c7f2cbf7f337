// The build's rewrite of the Basis Universal transcoder: it comes out free of compiled source text
// and still transcodes each kind of Basis KTX2 image where compiling text is forbidden (as the
// page's content policy forbids it), which the package's own script cannot.
import { describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  BASIS_SCRIPT,
  BASIS_WASM,
  patchBasisTranscoder,
} from "../../../../scripts/basis-transcoder-library.mjs";
import { basisKtx2Image } from "../../../../testkit/models/shipped-gltf.js";

const original = readFileSync(BASIS_SCRIPT, "utf8");
const COLOUR = [30, 160, 220];

// The first pixel of each KTX2 file, transcoded to RGBA by the script in a Node that refuses to
// compile source text.
const TRANSCODE = `
const start = require(process.argv[2]);
const fs = require("node:fs");
const wasmBinary = fs.readFileSync(process.argv[3]);
start({ wasmBinary }).then((basis) => {
  basis.initializeBasis();
  const rgba = basis.transcoder_texture_format.cTFRGBA32.value;
  const pixels = process.argv.slice(4).map((path) => {
    const file = new basis.KTX2File(new Uint8Array(fs.readFileSync(path)));
    if (!file.isValid() || !file.startTranscoding()) throw new Error("not a Basis KTX2 file");
    const out = new Uint8Array(file.getImageTranscodedSizeInBytes(0, 0, 0, rgba));
    if (!file.transcodeImage(out, 0, 0, 0, rgba, 0, -1, -1)) throw new Error("not transcoded");
    file.close();
    file.delete();
    return Array.from(out.slice(0, 4));
  });
  console.log(JSON.stringify(pixels));
});
`;

async function transcode(script, modes) {
  const folder = mkdtempSync(join(tmpdir(), "vorn-basis-"));
  try {
    writeFileSync(join(folder, "basis.cjs"), script);
    writeFileSync(join(folder, "transcode.cjs"), TRANSCODE);
    const images = [];
    for (const mode of modes) {
      const path = join(folder, `${mode}.ktx2`);
      writeFileSync(path, await basisKtx2Image(8, 8, COLOUR, mode));
      images.push(path);
    }
    const out = execFileSync(
      process.execPath,
      [
        "--disallow-code-generation-from-strings",
        join(folder, "transcode.cjs"),
        join(folder, "basis.cjs"),
        BASIS_WASM,
        ...images,
      ],
      { encoding: "utf8", timeout: 60000, stdio: ["ignore", "pipe", "pipe"] },
    );
    return JSON.parse(out.trim().split("\n").pop());
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const near = (pixel) => pixel.slice(0, 3).every((value, i) => Math.abs(value - COLOUR[i]) <= 4);

describe("the Basis transcoder's script as the build rewrites it", () => {
  it("compiles no source text and transcodes ETC1S, UASTC and UASTC with Zstandard", async () => {
    const patched = patchBasisTranscoder(original);
    expect(patched.match(/\bnew Function\b|(?<![\w$])(Function|eval)\s*\(/)).toBeNull();
    const pixels = await transcode(patched, ["etc1s", "uastc", "uastc-zstd"]);
    expect(pixels).toHaveLength(3);
    for (const pixel of pixels) expect(near(pixel), `${pixel}`).toBe(true);
  }, 60000);

  it("is needed: the package's own script does not start where text is not compiled", async () => {
    await expect(transcode(original, ["etc1s"])).rejects.toThrow(
      /Code generation from strings disallowed/,
    );
  }, 60000);

  it.each([
    [
      "a leftover new Function",
      `${original}\nvar late=new Function("return 1");`,
      /still compiles/,
    ],
    [
      "an invoker renamed by another version",
      original.replace("function craftInvokerFunction(", "function makeInvokerFunction("),
      /invoker of bound functions is not where it was expected/,
    ],
  ])("refuses a script with %s", (_, script, message) => {
    expect(() => patchBasisTranscoder(script)).toThrow(message);
  });
});
