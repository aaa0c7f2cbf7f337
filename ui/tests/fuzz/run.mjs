// Feeds mutated fixtures to the page's parsers for a given time and reports what breaks the
// property of page-parsers.js:
//
//     node ui/tests/fuzz/run.mjs [--seconds N] [--found FOLDER] [TARGET ...]
//
// Each target runs for N seconds (default 60) in a worker thread of its own, so that an input
// that never ends is seen (no word from the worker for HANG_SECONDS) and the worker started
// again. Every finding's input is written to FOLDER (default ui/tests/fuzz/cases) as
// <target>-<kind>-<hash>.bin, once per target, kind and detail; the replay in the unit tests
// runs the inputs kept there. Prints a table: target, executions, executions per second,
// findings.
import { createHash } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";

const HANG_SECONDS = 10;
const BATCH = 200;

if (isMainThread) await main();
else await work();

async function main() {
  const args = process.argv.slice(2);
  let seconds = 60;
  let found = join(dirname(fileURLToPath(import.meta.url)), "cases");
  const targets = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--seconds") seconds = Number(args[++i]);
    else if (args[i] === "--found") found = args[++i];
    else targets.push(args[i]);
  }
  const { TARGETS } = await import("./page-parsers.js");
  const names = targets.length > 0 ? targets : Object.keys(TARGETS);
  mkdirSync(found, { recursive: true });
  const rows = [];
  for (const name of names) rows.push(await runTarget(name, seconds, found));
  console.log("\ntarget       executions   per second   findings");
  for (const row of rows) {
    console.log(
      `${row.name.padEnd(12)} ${String(row.runs).padStart(10)}   ${row.rate.toFixed(0).padStart(10)}   ${row.findings}`,
    );
  }
  process.exitCode = rows.some((row) => row.findings > 0) ? 1 : 0;
}

// Runs workers for `name` until the time is up, starting a new one after a hang.
async function runTarget(name, seconds, found) {
  const deadline = Date.now() + seconds * 1000;
  const started = Date.now();
  const seen = new Set();
  let runs = 0;
  let seed = Number(process.env.VORN_FUZZ_SEED ?? Date.now() % 2 ** 31);
  const keep = (kind, detail, bytes) => {
    const key = `${kind}\u0000${detail.replace(/\d+/g, "N")}`;
    if (seen.has(key)) return;
    seen.add(key);
    const hash = createHash("sha1").update(bytes).digest("hex").slice(0, 12);
    const file = join(found, `${name}-${kind}-${hash}.bin`);
    writeFileSync(file, bytes);
    console.log(`${name}: ${kind}: ${detail} (${bytes.length} bytes) -> ${file}`);
  };
  while (Date.now() < deadline) {
    const outcome = await new Promise((resolve) => {
      const worker = new Worker(fileURLToPath(import.meta.url), {
        workerData: { name, seed, until: deadline },
        resourceLimits: { maxOldGenerationSizeMb: 2048 },
      });
      let last = null;
      let heard = Date.now();
      const watch = setInterval(() => {
        if (Date.now() - heard < HANG_SECONDS * 1000) return;
        clearInterval(watch);
        worker.terminate();
        resolve({ hang: last });
      }, 500);
      worker.on("message", (message) => {
        heard = Date.now();
        if (message.input) last = message.input;
        if (message.runs) runs += message.runs;
        if (message.finding) keep(message.finding.kind, message.finding.detail, message.bytes);
      });
      worker.on("error", (error) => {
        if (last === null) console.error(`${name}: the worker failed: ${error?.stack ?? error}`);
        clearInterval(watch);
        resolve({ crash: last, error });
      });
      worker.on("exit", () => {
        clearInterval(watch);
        resolve({});
      });
    });
    if (outcome.hang) keep("hang", `no answer in ${HANG_SECONDS} s`, outcome.hang);
    if (outcome.crash)
      keep("crash", String(outcome.error?.message ?? outcome.error), outcome.crash);
    seed += 1_000_003;
  }
  const elapsed = (Date.now() - started) / 1000;
  return { name, runs, rate: runs / elapsed, findings: seen.size };
}

// In the worker: batches of inputs from the seed on, each announced before it runs.
async function work() {
  // The parsers' own warnings about damaged input would bury the report.
  console.warn = () => {};
  console.error = () => {};
  console.log = () => {};
  const fc = (await import("fast-check")).default;
  const { check, mutatedInputs } = await import("./page-parsers.js");
  const { name, until } = workerData;
  let { seed } = workerData;
  const inputs = mutatedInputs(name);
  while (Date.now() < until) {
    const batch = fc.sample(inputs, { numRuns: BATCH, seed: seed++ });
    for (const bytes of batch) {
      parentPort.postMessage({ input: bytes });
      const finding = await check(name, bytes);
      if (finding) parentPort.postMessage({ finding, bytes });
    }
    parentPort.postMessage({ runs: batch.length });
  }
}
