// Measures how long the display modes take to build their lines for a big model: the 2-million-
// triangle STL and GLB of the open benchmarks (testkit/program/model_cache.py) are loaded through
// the real viewport in headless Chromium, and the time of the first switch to "shaded with edges"
// and to "wireframe" is printed, together with the number of lines built. A second switch costs
// nothing: the lines are kept per part.
//
//   node bench/edges.mjs [CACHE_FOLDER] [NAME ...]    (default build-bench/models, stl-100mb glb-36mb)
import { execFileSync } from "node:child_process";
import { readFile } from "node:fs/promises";
import { TESTBED_PAGE, launchChromium, startViteServer } from "../testkit/browser/harness.js";

const folder = process.argv[2] ?? "build-bench/models";
const names = process.argv.length > 3 ? process.argv.slice(3) : ["stl-100mb", "glb-36mb"];
const started = performance.now();
const progress = (text) =>
  console.error(`[${((performance.now() - started) / 1000).toFixed(1)} s] ${text}`);

// `model_cache.py` prints one line per file: name, size, triangles and the path last.
const listing = execFileSync("python3", ["testkit/program/model_cache.py", folder, ...names], {
  encoding: "utf8",
  stdio: ["ignore", "pipe", "inherit"],
});
const files = listing
  .trim()
  .split("\n")
  .map((line) => {
    const fields = line.trim().split(/\s+/);
    return { name: fields[0], triangles: Number(fields[3]), path: fields.at(-1) };
  });

// Each file reaches the page as a download of its own, as bytes rather than a script string.
const modelRoute = {
  name: "bench-models",
  configureServer(server) {
    server.middlewares.use("/bench-models/", async (request, response) => {
      const file = files.find((entry) => request.url === `/${entry.name}`);
      if (!file) return response.writeHead(404).end();
      response.setHeader("content-type", "application/octet-stream");
      response.end(await readFile(file.path));
    });
  },
};

const server = await startViteServer({ plugins: [modelRoute] });
const browser = await launchChromium();
const rows = [];
try {
  for (const file of files) {
    const page = await browser.context.newPage();
    page.on("crash", () => console.error("the page crashed"));
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(`${server.url}${TESTBED_PAGE}`);
    await page.waitForFunction(() => window.testbedReady === true);
    progress(`loading ${file.name}`);
    const result = await page.evaluate(async ({ name, path }) => {
      const { testbed } = window;
      const viewer = testbed.createViewer(document.getElementById("viewport"));
      const bytes = new Uint8Array(await (await fetch(`/bench-models/${name}`)).arrayBuffer());
      await viewer.loadModel(path.split("/").pop(), bytes);
      await testbed.nextFrames(2);
      const lines = (kind) => {
        let count = 0;
        viewer.modelRoot.traverse((node) => {
          if (node.userData.lineKind === kind && node.visible)
            count += node.geometry.index.count / 2;
        });
        return count;
      };
      const timed = async (mode) => {
        const start = performance.now();
        viewer.tools.setDisplayMode(mode);
        const seconds = (performance.now() - start) / 1000;
        await testbed.nextFrames(2);
        return seconds;
      };
      const edges = await timed("edges");
      const edgeLines = lines("edges");
      const wireframe = await timed("wireframe");
      const wireLines = lines("wireframe");
      const again = await timed("edges");
      viewer.dispose();
      return { edges, edgeLines, wireframe, wireLines, again };
    }, file);
    rows.push({ ...file, ...result });
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}

console.log(
  "Lines of the display modes, headless Chromium (first switch builds, the second reuses)",
);
console.log(
  "model       triangles   edges s   edge lines   wireframe s   wire lines   edges again s",
);
for (const row of rows) {
  console.log(
    [
      row.name.padEnd(10),
      String(row.triangles).padStart(10),
      row.edges.toFixed(3).padStart(9),
      String(row.edgeLines).padStart(12),
      row.wireframe.toFixed(3).padStart(13),
      String(row.wireLines).padStart(12),
      row.again.toFixed(3).padStart(15),
    ].join(" "),
  );
}
