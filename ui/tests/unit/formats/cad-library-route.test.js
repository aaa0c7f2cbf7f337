// The dev server of `npm run dev`, which has no host beside it, serves the CAD reader under /occt/
// from the npm package as the host serves it from beside the program: its two files with their
// types and nothing else there; the build takes none of it.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServer, resolveConfig } from "vite";
import { repoRoot } from "../../../../testkit/browser/harness.js";

const configFile = join(repoRoot, "vite.config.js");
const PLUGIN = "vorn-cad-library";

describe("the dev server's CAD reader", () => {
  let server;
  let origin;
  beforeAll(async () => {
    server = await createServer({
      configFile,
      logLevel: "warn",
      optimizeDeps: { noDiscovery: true, include: [] },
      server: { port: 0, strictPort: false, hmr: false, watch: null },
    });
    await server.listen();
    origin = `http://127.0.0.1:${server.httpServer.address().port}`;
  }, 60_000);
  afterAll(() => server?.close());

  it.each([
    ["occt-import-js.js", "text/javascript"],
    ["occt-import-js.wasm", "application/wasm"],
  ])("answers /occt/%s as %s, the package's bytes", async (name, type) => {
    const response = await fetch(`${origin}/occt/${name}`);
    expect([response.status, response.headers.get("content-type")]).toEqual([200, type]);
    const served = Buffer.from(await response.arrayBuffer());
    const own = await readFile(join(repoRoot, "node_modules/occt-import-js/dist", name));
    expect(served.equals(own)).toBe(true);
  });

  it.each(["license.occt.txt", "occt-import-js-worker.js", "nested/occt-import-js.js", ""])(
    "answers /occt/%s with 404, as the host does",
    async (name) => {
      const response = await fetch(`${origin}/occt/${name}`);
      expect(response.status).toBe(404);
    },
  );

  it("leaves the page's own files to Vite", async () => {
    const response = await fetch(`${origin}/index.html`);
    expect(response.status).toBe(200);
    expect(await response.text()).toMatch(/<script type="module"/);
  });
});

describe("the build", () => {
  it.each([
    ["serve", true],
    ["build", false],
  ])("takes the CAD reader's route when it runs as %s: %s", async (command, taken) => {
    const config = await resolveConfig({ configFile, logLevel: "warn" }, command);
    expect(config.plugins.some((plugin) => plugin.name === PLUGIN)).toBe(taken);
  });
});
