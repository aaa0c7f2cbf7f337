// Opening the built screen in Chromium with a fake host, and reading what it shows.
import { rm } from "node:fs/promises";
import { expect } from "vitest";
import { buildUi, launchChromium, serveDirectory } from "./harness.js";
import { installFakeHost } from "./fake-host.js";

// One build, one server and one browser for a whole test file.
export async function startScreenSuite() {
  const dist = await buildUi();
  const server = await serveDirectory(dist);
  const browser = await launchChromium();
  return {
    dist,
    url: server.url,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await rm(dist, { recursive: true, force: true });
    },
  };
}

// Records every distinct look of the loading-related parts of the screen, so that a test can
// tell which states the screen went through, however briefly.
function recordScreenStates() {
  window.__screenStates = [];
  const snapshot = () => {
    const open = document.querySelector(".primary-button");
    if (!open) return;
    const state = {
      open: open.textContent.trim(),
      disabled: open.disabled,
      spin: document.querySelector(".status-line > span")?.classList.contains("spin") ?? false,
      emptyState: Boolean(document.querySelector(".empty-state")),
      subtitle: document.querySelector(".brand p")?.textContent ?? "",
      status: document.querySelector(".status-line > span:last-child")?.textContent ?? "",
    };
    const last = window.__screenStates.at(-1);
    if (!last || JSON.stringify(last) !== JSON.stringify(state)) window.__screenStates.push(state);
  };
  new MutationObserver(snapshot).observe(document, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
  });
}

// A new page with the fake host in place and the screen mounted.
// `initScripts` run in the page before its own script.
export async function openScreen(
  suite,
  rules = {},
  { viewport = { width: 1200, height: 800 }, initScripts = [] } = {},
) {
  const page = await suite.browser.context.newPage();
  await page.setViewportSize(viewport);
  const host = await installFakeHost(page, rules);
  await page.addInitScript(recordScreenStates);
  for (const script of initScripts) await page.addInitScript(script);
  await page.goto(`${suite.url}/`);
  await page.waitForSelector(".viewer-shell");
  return { page, host };
}

export function screenStates(page) {
  return page.evaluate(() => window.__screenStates);
}

// What the screen shows, as plain data.
export function readScreen(page) {
  return page.evaluate(() => {
    const text = (selector) => document.querySelector(selector)?.textContent.trim() ?? null;
    const open = document.querySelector(".primary-button");
    const rows = [...document.querySelectorAll(".stats-panel dl > div")];
    const recovery = document.querySelector(".recovery-box");
    return {
      subtitle: text(".brand p"),
      open: open.textContent.trim(),
      openDisabled: open.disabled,
      spin: document.querySelector(".status-line > span").classList.contains("spin"),
      status: text(".status-line > span:last-child"),
      emptyState: text(".empty-state"),
      dragging: document.querySelector(".viewer-shell").classList.contains("dragging"),
      overlay: text(".drop-overlay"),
      panelEmpty: text(".panel-empty"),
      stats: rows.length
        ? Object.fromEntries(
            rows.map((row) => [
              row.querySelector("dt").textContent,
              row.querySelector("dd").textContent,
            ]),
          )
        : null,
      models: document.querySelector(".model-list")
        ? {
            heading: text(".model-list .panel-heading span"),
            count: text(".model-list .count"),
            entries: [...document.querySelectorAll(".model-list li button")].map((button) => ({
              name: button.querySelector(".model-name").textContent,
              verts: button.querySelector(".model-verts").textContent,
              active: button.classList.contains("active"),
            })),
          }
        : null,
      recovery: recovery
        ? {
            hint: recovery.querySelector("p").textContent,
            button: recovery.querySelector("button")?.textContent.trim() ?? null,
          }
        : null,
      about: Boolean(document.querySelector(".modal-backdrop")),
    };
  });
}

// Waits until the status line reads `status` and no load is running.
export async function waitForStatus(page, status) {
  await expect
    .poll(() => readScreen(page).then((screen) => [screen.status, screen.open]), { timeout: 20000 })
    .toEqual([status, "Open"]);
}

// Sends a drag with a DataTransfer holding `files` ({name, bytes}) to the screen root. `type` is
// the event type; answers whether the page cancelled the event's default handling.
export function dispatchDrag(page, type, files = []) {
  return page.evaluate(
    ([eventType, list]) => {
      const transfer = new DataTransfer();
      for (const file of list)
        transfer.items.add(new File([new Uint8Array(file.bytes)], file.name));
      const event = new DragEvent(eventType, {
        bubbles: true,
        cancelable: true,
        dataTransfer: transfer,
      });
      const target = document.querySelector(".viewport");
      return !target.dispatchEvent(event);
    },
    [type, files.map((file) => ({ name: file.name, bytes: [...file.bytes] }))],
  );
}

export async function dropFiles(page, files) {
  await dispatchDrag(page, "dragenter", files);
  await dispatchDrag(page, "dragover", files);
  return dispatchDrag(page, "drop", files);
}

// Waits until the page has subscribed to "open-file".
export async function waitForOpenFileListener(host) {
  await expect
    .poll(
      async () => (await host.listeners()).filter((entry) => entry.event === "open-file").length,
    )
    .toBe(1);
}

export function commandsCalled(host) {
  return host.calls().then((calls) => calls.map((call) => call.cmd));
}
