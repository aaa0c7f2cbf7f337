// Measures how long the viewport takes to draw a frame of a large model: a binary STL of about
// two million triangles is loaded through the real import in headless Chromium (software GL), and
// the average time per frame is printed, both as paced by animation frames and as raw render calls.
//
//   node bench/frame.mjs [triangles] [frames]
import { TESTBED_PAGE, launchChromium, startViteServer } from "../testkit/browser/harness.js";
import { modelRoute, sheetStl } from "./sheet-stl.mjs";

const triangles = Number(process.argv[2] ?? 2_000_000);
const frames = Number(process.argv[3] ?? 10);
const started = performance.now();
const progress = (text) =>
  console.error(`[${((performance.now() - started) / 1000).toFixed(1)} s] ${text}`);

const stl = sheetStl(triangles);
progress(`built the model (${(stl.length / 1e6).toFixed(1)} MB)`);
const server = await startViteServer({ plugins: [modelRoute(stl)] });
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  page.on("crash", () => console.error("the page crashed"));
  page.on("console", (message) => {
    if (message.text().startsWith("bench:")) progress(message.text().slice(7));
  });
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(`${server.url}${TESTBED_PAGE}`);
  await page.waitForFunction(() => window.testbedReady === true);
  await page.evaluate(() => {
    const container = document.getElementById("viewport");
    container.style.width = "1000px";
    container.style.height = "700px";
    window.viewer = window.testbed.createViewer(container);
  });

  const result = await page.evaluate(async (frames) => {
    const { viewer, testbed } = window;
    const bytes = new Uint8Array(await (await fetch("/bench-model.stl")).arrayBuffer());
    console.log("bench: file in the page");
    const loadStart = performance.now();
    const [entry] = await viewer.loadModel("bench-model.stl", bytes);
    const loadTime = performance.now() - loadStart;
    console.log("bench: loaded");
    await testbed.nextFrames(2);
    console.log("bench: first frames drawn");

    const pacedStart = performance.now();
    await testbed.nextFrames(frames);
    const paced = (performance.now() - pacedStart) / frames;
    console.log("bench: paced frames done");

    // Raw draw time: each render call followed by a pixel read, so the GPU work is finished.
    const gl = viewer.renderer.getContext();
    const pixel = new Uint8Array(4);
    const renderStart = performance.now();
    for (let i = 0; i < frames; i += 1) {
      viewer.controls.update();
      viewer.renderer.render(viewer.scene, viewer.camera);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    }
    const rendered = (performance.now() - renderStart) / frames;
    return {
      faces: entry.stats.faces,
      loadTime,
      paced,
      rendered,
      drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
      renderer: gl.getParameter(gl.RENDERER),
    };
  }, frames);

  console.log(`model: ${result.faces} triangles, ${(stl.length / 1e6).toFixed(1)} MB binary STL`);
  console.log(`drawing buffer: ${result.drawingBuffer.join(" x ")} (${result.renderer})`);
  console.log(`load (import, framing): ${result.loadTime.toFixed(0)} ms`);
  console.log(`frame time over ${frames} animation frames: ${result.paced.toFixed(1)} ms`);
  console.log(`render call with pixel read-back: ${result.rendered.toFixed(1)} ms`);
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  await browser.close().catch(() => {});
  await server.close();
}
