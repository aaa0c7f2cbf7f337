// Prints how long the page takes to turn a host answer's base64 text into bytes, for a few file
// sizes, in Debian's Chromium: `node ui/tests/browser/screen-decode-benchmark.js [MB ...]`.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { launchChromium, repoRoot } from "../../../testkit/browser/harness.js";

/* global decodeBase64 -- the page gets it from the script tag below */

const sizes = process.argv
  .slice(2)
  .map(Number)
  .filter((size) => size > 0);
const source = await readFile(join(repoRoot, "ui", "format.js"), "utf8");
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  await page.goto("about:blank");
  await page.addScriptTag({ content: source.replaceAll("export ", "") });
  for (const megabytes of sizes.length ? sizes : [1, 10, 100]) {
    const figures = await page.evaluate((size) => {
      const bytes = new Uint8Array(size * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 7) bytes[i] = i & 255;
      const parts = [];
      for (let i = 0; i < bytes.length; i += 49152) {
        parts.push(btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + 49152))));
      }
      const text = parts.join("");
      const start = performance.now();
      const decoded = decodeBase64(text);
      const elapsed = performance.now() - start;
      const same = decoded.length === bytes.length && decoded.every((v, i) => v === bytes[i]);
      return { elapsed, same };
    }, megabytes);
    const rate = megabytes / (figures.elapsed / 1000);
    console.log(
      `decodeBase64 ${megabytes} MB: ${figures.elapsed.toFixed(0)} ms (${rate.toFixed(0)} MB/s)` +
        (figures.same ? "" : " WRONG BYTES"),
    );
  }
} finally {
  await browser.close();
}
