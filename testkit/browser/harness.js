// Shared set-up of the browser tests and the browser benchmarks: Debian's Chromium driven by
// playwright-core, pages served from loopback. Chromium never downloads anything and keeps no profile between runs.
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { realpathSync } from "node:fs";
import { cp, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { answerCadLibrary, cadLibraryPlugin } from "../../scripts/cad-library-route.mjs";
import { basisTranscoderPlugin } from "../../scripts/basis-transcoder-library.mjs";
import { rhino3dmPlugin } from "../../scripts/rhino3dm-library.mjs";

export const repoRoot = resolve(fileURLToPath(new URL("../..", import.meta.url)));

const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

export async function launchChromium() {
  const userDataDir = await mkdtemp(join(tmpdir(), "vorn-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--enable-unsafe-swiftshader",
      "--use-angle=swiftshader",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".ico": "image/vnd.microsoft.icon",
  ".json": "application/json",
};

// Serves `dir` on 127.0.0.1 with an ephemeral port, and the CAD reader under /occt/ as the host
// does; `routes` maps extra paths to handlers.
export async function serveDirectory(dir, routes = {}) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://localhost");
    if (await answerCadLibrary(url.pathname, res)) return;
    const route = routes[url.pathname];
    if (route) return route(req, res);
    const path = normalize(join(root, decodeURIComponent(url.pathname)));
    if (path !== root && !path.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const file = path.endsWith(sep) || path === root ? join(path, "index.html") : path;
      const body = await readFile(file);
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

// Builds the UI into a fresh folder (never the dist/ the host embeds) and returns its path; the
// caller may delete it. Under the test runner the build is made once (global-setup.js) and each
// caller gets its own copy, which is much cheaper than building again.
export async function buildUi() {
  const outDir = await mkdtemp(join(tmpdir(), "vorn-ui-"));
  const shared = process.env.VORN_TEST_UI_DIST;
  if (shared) {
    await cp(shared, outDir, { recursive: true });
    return outDir;
  }
  await buildUiInto(outDir);
  return outDir;
}

export async function buildUiInto(outDir) {
  const { build } = await import("vite");
  await build({
    configFile: join(repoRoot, "vite.config.js"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}

// The viewer testbed (testbed.html beside this file) as a path on the server of startViteServer,
// which serves files outside its root under /@fs/.
export const TESTBED_PAGE = `/@fs${join(repoRoot, "testkit", "browser", "testbed.html")}`;

// Serves the UI sources through a Vite dev server on 127.0.0.1 (an ephemeral port), so that a
// test page can import the viewer modules and three.js without a build, the CAD reader under
// /occt/ as the host does, and the scripts of rhino3dm and the Basis transcoder as the build
// rewrites them. Dependencies are served as they are, never pre-bundled, because a late
// pre-bundle reloads the page.
export async function startViteServer({ plugins = [] } = {}) {
  const { createServer } = await import("vite");
  const server = await createServer({
    configFile: false,
    root: join(repoRoot, "ui"),
    logLevel: "warn",
    plugins: [cadLibraryPlugin(), rhino3dmPlugin(), basisTranscoderPlugin(), ...plugins],
    optimizeDeps: { noDiscovery: true, include: [] },
    server: {
      host: "127.0.0.1",
      port: 0,
      strictPort: false,
      hmr: false,
      watch: null,
      // A clone whose node_modules links to another clone's serves the packages' files (the
      // decoders' WebAssembly) from where the link leads.
      fs: { allow: [repoRoot, realpathSync(join(repoRoot, "node_modules"))] },
    },
  });
  await server.listen();
  const { port } = server.httpServer.address();
  return { url: `http://127.0.0.1:${port}`, close: () => server.close() };
}
