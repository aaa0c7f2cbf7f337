// @vitest-environment jsdom
import { createRequire } from "node:module";
import { beforeAll, describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import { readCadRecords } from "../../../viewer/formats/cad/cad-records.js";
import { formatOf } from "../../../formats.js";
import { EXPORTED_CAD_FIXTURES, EXPORTED_FIXTURES } from "../../../../testkit/models/exported.js";
import { partsAlone } from "../../../../testkit/models/threemf.js";

// The host's thumbnailer is tested against these stats, so they must be what the viewer shows for
// each part (a several-part file's whole-build entry is not one of them).
let occt;
beforeAll(async () => {
  // The library's own notes on what it read stay out of the test's output.
  const quiet = { print: () => {}, printErr: () => {} };
  occt = await createRequire(import.meta.url)("occt-import-js")(quiet);
});

describe("fixtures shared with the thumbnailer", () => {
  const checked = EXPORTED_FIXTURES.filter((fixture) => !fixture.decodedInWorkers);
  it.each(checked.map((fixture) => [fixture.file, fixture]))(
    "%s imports with the listed stats",
    async (file, fixture) => {
      const parts = await importModel(file, await fixture.bytes());
      expect(partsAlone(parts).map((part) => part.stats)).toEqual(fixture.parts);
    },
  );

  it.each(EXPORTED_CAD_FIXTURES.map((fixture) => [fixture.file, fixture]))(
    "%s imports with the listed stats, read by OpenCASCADE as the worker reads it",
    async (file, fixture) => {
      const offPage = {
        parse: async (extension, buffer) => ({
          cad: readCadRecords(occt, extension, new Uint8Array(buffer), formatOf(extension).name)
            .parts,
        }),
      };
      const parts = await importModel(file, await fixture.bytes(), { offPage });
      expect(partsAlone(parts).map((part) => part.stats)).toEqual(fixture.parts);
    },
  );
});
