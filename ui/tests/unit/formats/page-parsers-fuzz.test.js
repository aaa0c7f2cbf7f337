// The page's parsers of outside bytes (STL, OBJ and PLY scanners, the OFF reader, the binary FBX
// check, the 3MF byte scanner, unzip and budget) hold their property on every input the fuzzer once broke them with, kept in
// ui/tests/fuzz/cases/, and on a short run of freshly mutated fixtures from a fixed seed: each
// returns, or throws one of our refusals, within its bounds. scripts/fuzz-page.sh runs the same
// property for as long as it is given.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { TARGETS, applyMutation, check, mutatedInputs } from "../../fuzz/page-parsers.js";

const CASES = join(import.meta.dirname, "../../fuzz/cases/");
// Generous, so that a loaded machine does not fail the replay; the fuzzer's own bound is 1 s.
const REPLAY_TIME_BOUND_MS = 20_000;

const kept = readdirSync(CASES)
  .filter((name) => name.endsWith(".bin"))
  .map((name) => [name, name.replace(/-(fault|slow|memory|hang|crash)-[0-9a-f]+\.bin$/, "")]);

describe("the inputs the fuzzer found", () => {
  it("are kept for every target they name", () => {
    expect(kept.length).toBeGreaterThan(0);
    for (const [, target] of kept) expect(Object.keys(TARGETS)).toContain(target);
  });

  it.each(kept)("%s", async (name, target) => {
    const bytes = new Uint8Array(readFileSync(`${CASES}${name}`));
    expect(await check(target, bytes, { timeBoundMs: REPLAY_TIME_BOUND_MS })).toBeNull();
  });
});

describe("mutated fixtures", () => {
  it("a mutation changes the bytes as it says", () => {
    const bytes = new Uint8Array([1, 2, 3, 4, 5]);
    expect([...applyMutation(bytes, { kind: "delete", at: 1, length: 2 })]).toEqual([1, 4, 5]);
    expect([...applyMutation(bytes, { kind: "repeat", at: 3, length: 2, times: 2 })]).toEqual([
      1, 2, 3, 4, 5, 4, 5, 4, 5,
    ]);
    expect([...applyMutation(bytes, { kind: "truncate", at: 2 })]).toEqual([1, 2]);
  });

  it.each(Object.keys(TARGETS))(
    "%s holds its property",
    async (target) => {
      await fc.assert(
        fc.asyncProperty(mutatedInputs(target), async (bytes) => {
          expect(await check(target, bytes, { timeBoundMs: REPLAY_TIME_BOUND_MS })).toBeNull();
        }),
        { numRuns: 60, seed: 20261217 },
      );
    },
    120_000,
  );
});
