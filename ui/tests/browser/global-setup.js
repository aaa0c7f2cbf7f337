// Builds the UI once for the whole browser test run; harness.buildUi() hands out copies. Given a
// UI built from the same sources (VORN_TEST_UI_BUILT, which scripts/test.sh sets to the dist/ it
// has just built), the run copies it instead of building it again.
import { cp, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildUiInto } from "../../../testkit/browser/harness.js";

export default async function setup() {
  const outDir = await mkdtemp(join(tmpdir(), "vorn-ui-shared-"));
  const built = process.env.VORN_TEST_UI_BUILT;
  if (built) await cp(built, outDir, { recursive: true });
  else await buildUiInto(outDir);
  process.env.VORN_TEST_UI_DIST = outDir;
  return async () => {
    await rm(outDir, { recursive: true, force: true });
  };
}
