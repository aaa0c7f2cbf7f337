// Import benchmark (not a test): builds a page around the import module, then in headless
// Chromium generates large files in memory and prints, per file, the import time, the peak
// JavaScript heap (from the garbage collector's trace events; it counts array buffers, and the
// file's own bytes are in it from the start) and the renderer's peak resident memory.
//   node bench/import.mjs [stl-100mb obj-50mb ply-50mb 3mf-200 3mf-200-production 3mf-200-painted]
import { chromium } from "playwright-core";
import { build } from "vite";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot, serveDirectory } from "../testkit/browser/harness.js";

const KINDS = [
  "stl-100mb",
  "obj-50mb",
  "ply-50mb",
  "3mf-200",
  "3mf-200-production",
  "3mf-200-painted",
];
const kinds = process.argv.length > 2 ? process.argv.slice(2) : KINDS;
const MB = 1024 * 1024;

async function buildPage() {
  const outDir = await mkdtemp(join(tmpdir(), "vorn-import-bench-"));
  await build({
    configFile: false,
    root: join(repoRoot, "bench"),
    logLevel: "warn",
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      rollupOptions: { input: join(repoRoot, "bench", "import.html") },
    },
  });
  return outDir;
}

async function rendererPids(userDataDir) {
  const pids = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const cmdline = await readFile(`/proc/${entry}/cmdline`, "utf8").catch(() => "");
    if (cmdline.includes("--type=renderer") && cmdline.includes(userDataDir)) pids.push(entry);
  }
  return pids;
}

// Resets the peak resident size the kernel keeps per process, so each file is measured alone.
const resetPeak = (pids) =>
  Promise.all(pids.map((pid) => writeFile(`/proc/${pid}/clear_refs`, "5").catch(() => {})));

async function peakResident(pids) {
  let peak = 0;
  for (const pid of pids) {
    const status = await readFile(`/proc/${pid}/status`, "utf8").catch(() => "");
    const match = /VmHWM:\s+(\d+) kB/.exec(status);
    if (match) peak = Math.max(peak, Number(match[1]) * 1024);
  }
  return peak;
}

async function traceGc(cdp, run) {
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  await cdp.send("Tracing.start", {
    categories: "devtools.timeline,disabled-by-default-devtools.timeline,v8",
    transferMode: "ReportEvents",
  });
  const result = await run();
  const complete = new Promise((done) => cdp.once("Tracing.tracingComplete", done));
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  const peakHeap = events
    .filter((event) => event.name === "MinorGC" || event.name === "MajorGC")
    .reduce((peak, event) => Math.max(peak, event.args?.usedHeapSizeBefore ?? 0), 0);
  return { result, peakHeap };
}

const outDir = await buildPage();
const server = await serveDirectory(outDir);
const userDataDir = await mkdtemp(join(tmpdir(), "vorn-chromium-"));
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  headless: true,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--enable-precise-memory-info",
    "--js-flags=--max-old-space-size=4096 --expose-gc",
  ],
});

try {
  const page = await context.newPage();
  page.setDefaultTimeout(600_000);
  await page.goto(`${server.url}/import.html`);
  await page.waitForFunction(() => typeof window.benchImport === "function");
  const cdp = await context.newCDPSession(page);
  console.log(
    "file                 size MB  import s  parts   vertices      faces  heap before MB  heap peak MB  heap after MB  RSS peak MB",
  );
  for (const kind of kinds) {
    const { name, size } = await page.evaluate((kind) => window.benchGenerate(kind), kind);
    await page.evaluate((name) => window.benchWarmUp(name), name);
    const pids = await rendererPids(userDataDir);
    await resetPeak(pids);
    const { result, peakHeap } = await traceGc(cdp, () =>
      page.evaluate(() => window.benchImport()),
    );
    const rss = await peakResident(pids);
    const row = [
      kind.padEnd(20),
      (size / MB).toFixed(1).padStart(8),
      (result.milliseconds / 1000).toFixed(2).padStart(9),
      String(result.parts).padStart(6),
      String(result.vertices).padStart(10),
      String(result.faces).padStart(10),
      (result.heapBefore / MB).toFixed(0).padStart(15),
      (Math.max(peakHeap, result.heapBefore, result.heapAfter) / MB).toFixed(0).padStart(13),
      (result.heapAfter / MB).toFixed(0).padStart(14),
      (rss / MB).toFixed(0).padStart(12),
    ];
    console.log(row.join(" "));
  }
} finally {
  await context.close();
  await server.close();
  await rm(userDataDir, { recursive: true, force: true });
  await rm(outDir, { recursive: true, force: true });
}
