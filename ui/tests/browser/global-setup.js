// Builds the UI once for the whole browser test run; harness.buildUi() hands out copies.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildUiInto } from "./harness.js";

export default async function setup() {
  const outDir = await mkdtemp(join(tmpdir(), "vorn-ui-shared-"));
  await buildUiInto(outDir);
  process.env.VORN_TEST_UI_DIST = outDir;
  return async () => {
    await rm(outDir, { recursive: true, force: true });
  };
}
