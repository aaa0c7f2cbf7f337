// The parse worker against the page's own parse, in a real browser under the product's content
// policy: for every fixture of the simple formats and for 3MF packages the same parts, names,
// counts, bounds, every array to the bit, and the same failures with the same texts; the file's
// buffer handed over, not copied; an aborted parse ends with the signal's reason; and without a
// worker the page parses.
import { describe, expect } from "vitest";
import { contentPolicyFor } from "../content-policy.js";
import { browserTest } from "../fixtures.js";

const test = browserTest({ vitePlugins: [contentPolicyFor("off-page.html")] }).extend({
  page: [
    async ({ chromium, sources }, use) => {
      const page = await chromium.context.newPage();
      await page.goto(`${sources.url}/tests/browser/pages/off-page.html`);
      await page.waitForFunction(() => window.testbedReady === true);
      await use(page);
      await page.close();
    },
    { scope: "file" },
  ],
});

// Files the worker's OBJ reader declines: the worker hands them back and the page's loader reads
// them.
const DECLINED = new Set([
  "named.obj",
  "normals.obj",
  "missing-vertex.obj",
  "not-a-number.obj",
  "empty.obj",
  "noise.obj",
]);

// 3MF packages that both ways refuse: not a zip, a cut zip, a mesh neither the scan nor the XML
// parser reads, a document type, a build over the limits.
const REFUSED = ["not-a-zip.3mf", "cut-zip.3mf", "cut-mesh.3mf", "doctype.3mf", "many-items.3mf"];

describe("parsing in a worker", () => {
  test("gives what the page's parse gives, for every fixture", async ({ page }) => {
    const files = await page.evaluate(() => window.testbed.files);
    expect(files.length).toBeGreaterThan(20);
    let failures = 0;
    for (const name of files) {
      const { onPage, inWorker, handedOver, shares } = await page.evaluate(
        (file) => window.testbed.bothWays(file),
        name,
      );
      expect(inWorker, name).toEqual(onPage);
      expect(handedOver, name).toBe(true);
      if (onPage.error) failures++;
      if (name.endsWith(".3mf")) expect(Boolean(onPage.error), name).toBe(REFUSED.includes(name));
      // The worker reports the parse done before the bounds; a file it gives back reports
      // nothing.
      if (DECLINED.has(name)) expect(shares, name).toEqual([]);
      else if (onPage.parts) expect(shares, name).toEqual([0.8]);
    }
    // The table holds files both ways refuse, and files both ways read.
    expect(failures).toBeGreaterThan(3);
    expect(files.length - failures).toBeGreaterThan(10);
  });

  test.for(
    ["before", "starting", "sent", "parsing"].flatMap((when) => [
      [when, "stl"],
      [when, "3mf"],
    ]),
  )(
    "stops a parse aborted %s (%s) with the signal's reason, and parses the next file",
    async ([when, extension], { page }) => {
      const result = await page.evaluate(
        ([moment, kind]) => window.testbed.abortedInWorker(moment, kind),
        [when, extension],
      );
      expect(result).toEqual({
        outcome: { error: "the signal's reason" },
        next: { vertices: 36, faces: 12, boundingBox: { x: 1, y: 2, z: 3 } },
      });
    },
  );

  test.for(["throws", "refused"])(
    "parses on the page when the worker %s, and keeps the file's buffer",
    async (how, { page }) => {
      const result = await page.evaluate((way) => window.testbed.withoutWorker(way), how);
      expect(result).toEqual({ same: true, again: true, kept: true });
    },
  );
});
