// Time to work out the surface area and volume of a big model in headless Chromium: a binary STL
// of about two million triangles (the wavy sheet of the frame benchmark) is loaded through the
// real import, then measured on the page's thread and in the measuring worker, each several times;
// medians are printed, and the page's longest stall between frames while the worker runs.
//
//   node bench/measures.mjs [triangles] [runs]
import { TESTBED_PAGE, launchChromium, startViteServer } from "../testkit/browser/harness.js";
import { modelRoute, sheetStl } from "./sheet-stl.mjs";

const triangles = Number(process.argv[2] ?? 2_000_000);
const runs = Number(process.argv[3] ?? 3);

const stl = sheetStl(triangles);
const server = await startViteServer({ plugins: [modelRoute(stl)] });
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}${TESTBED_PAGE}`);
  await page.waitForFunction(() => window.testbedReady === true);
  const result = await page.evaluate(async (runs) => {
    const { testbed } = window;
    window.viewer = testbed.createViewer(document.getElementById("viewport"));
    const bytes = new Uint8Array(await (await fetch("/bench-model.stl")).arrayBuffer());
    await window.viewer.loadModel("bench-model.stl", bytes);
    const object = window.viewer.shownPart.object;
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const time = async (options) => {
      const times = [];
      let measures;
      let stall = 0;
      for (let run = 0; run < runs; run++) {
        let last = performance.now();
        let watching = true;
        const watch = () => {
          const now = performance.now();
          stall = Math.max(stall, now - last);
          last = now;
          if (watching) requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
        const start = performance.now();
        measures = await testbed.measurePart(object, options);
        times.push(performance.now() - start);
        watching = false;
      }
      return { ms: median(times), stall, measures };
    };
    return {
      inline: await time({ workerFrom: Infinity }),
      worker: await time({ workerFrom: 0 }),
    };
  }, runs);
  console.log(`area and volume of a ${triangles}-triangle STL in Chromium, median of ${runs}:`);
  for (const [name, { ms, stall, measures }] of Object.entries(result)) {
    // On the page's thread no frame can come while it sums, so the whole time is one stall.
    const held = name === "inline" ? ms : stall;
    console.log(
      `  ${name.padEnd(7)} ${(ms / 1000).toFixed(2)} s  (longest frame gap ${held.toFixed(0)} ms; ` +
        `area ${measures.area.toFixed(1)}, volume ${measures.volume ?? "none, not closed"})`,
    );
  }
} finally {
  await browser.close();
  await server.close();
}
