// The decode of base64 in pieces with the engine's own decoder into an array, against the
// engine's plain decode of the whole text, in a real browser.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";

describe("decoding base64 in pieces natively", () => {
  test("gives the plain decode's bytes or refusal for every text cut at every place", async ({
    openTestPage,
  }) => {
    const page = await openTestPage("base64-pieces.html");
    // The browser has the native decoder, so the fast path is the one compared.
    expect(await page.evaluate(() => window.testbed.hasNative)).toBe(true);
    const { differences, refused, read } = await page.evaluate(() => window.testbed.compare());
    expect(differences).toEqual([]);
    expect(refused).toBeGreaterThan(5);
    expect(read).toBeGreaterThan(5);
  });

  test("decodes megabytes in uneven pieces into an array of their exact size", async ({
    openTestPage,
  }) => {
    const page = await openTestPage("base64-pieces.html");
    const result = await page.evaluate(() => window.testbed.bigText(3 * 1024 * 1024 + 2));
    expect(result.pieces).toBeGreaterThan(5);
    expect(result).toMatchObject({ sameBytes: true, ownsItsBuffer: true });
  });
});
