// The engine's native base64 decoder against atob and a loop, in a real browser: the same bytes
// for every text the host can send, and the same refusals for texts it never sends.
/* global decodeBase64, decodeBase64WithAtob -- defined in the page by the script tag below */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { launchChromium, repoRoot } from "../../../../testkit/browser/harness.js";

let browser;
let page;

beforeAll(async () => {
  const source = await readFile(join(repoRoot, "ui", "format.js"), "utf8");
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: source.replaceAll("export ", "") });
});

afterAll(async () => {
  await browser?.close();
});

// Runs both decoders on `text` in the page: their bytes as arrays, or the failure.
function decodeBoth(text) {
  return page.evaluate((input) => {
    const run = (decode) => {
      try {
        return { bytes: [...decode(input)] };
      } catch {
        return { refused: true };
      }
    };
    return {
      native: run((value) => decodeBase64(value)),
      fallback: run((value) => decodeBase64WithAtob(value)),
      hasNative: typeof Uint8Array.fromBase64 === "function",
    };
  }, text);
}

describe("native base64 decoding", () => {
  test("the browser has a native decoder, so the fast path is the one compared", async () => {
    expect((await decodeBoth("")).hasNative).toBe(true);
  });

  test.each([
    ["empty", ""],
    ["one byte", "AA=="],
    ["two bytes", "/+8="],
    ["three bytes", "AAEC"],
    ["every byte value", Buffer.from(Array.from({ length: 256 }, (_, i) => i)).toString("base64")],
    ["unpadded", "AAE"],
    ["with line breaks", "AAEC\nAwQF"],
    ["a character outside the alphabet", "not base64!"],
    ["a lone last character", "AAECA"],
    ["url-safe characters", "-_-_"],
  ])("%s: the same result as atob", async (_, text) => {
    const { native, fallback } = await decodeBoth(text);
    expect(native).toEqual(fallback);
  });

  test("a megabyte of varied bytes decodes the same both ways", async () => {
    const same = await page.evaluate(() => {
      const bytes = new Uint8Array(1 << 20);
      let seed = 12345;
      for (let i = 0; i < bytes.length; i++) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        bytes[i] = seed >>> 24;
      }
      let binary = "";
      for (let i = 0; i < bytes.length; i += 8192) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      const text = btoa(binary);
      const native = decodeBase64(text);
      const fallback = decodeBase64WithAtob(text);
      return (
        native.length === bytes.length &&
        native.every((v, i) => v === fallback[i] && v === bytes[i])
      );
    });
    expect(same).toBe(true);
  });
});
