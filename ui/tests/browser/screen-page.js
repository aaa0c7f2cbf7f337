// Opening the built screen in Chromium with a fake host, and reading what it shows.
import { expect } from "vitest";
import {
  DROP_OVERLAY_TEXT,
  LOADING_LABEL,
  MODEL_LIST_LABEL,
  NO_MODEL_TEXT,
  OPEN_LABEL,
  STATS_PANEL_LABEL,
} from "../../texts.js";
import { readScreenIn } from "../../../testkit/browser/read-screen.js";
import { installFakeHost, modelFile, ok } from "./fake-host.js";

const SCREEN_LABELS = {
  open: OPEN_LABEL,
  loading: LOADING_LABEL,
  statsPanel: STATS_PANEL_LABEL,
  modelList: MODEL_LIST_LABEL,
  dropOverlay: DROP_OVERLAY_TEXT,
  noModel: NO_MODEL_TEXT,
};

// Records every distinct look of the loading-related parts of the screen, so that a test can
// tell which states the screen went through, however briefly.
function recordScreenStates(labels) {
  window.__screenStates = [];
  const snapshot = () => {
    const screen = window.readScreenIn(document, labels);
    if (!screen?.open) return;
    const state = {
      open: screen.open,
      disabled: screen.openDisabled,
      spin: screen.spin,
      emptyState: screen.emptyState !== null,
      subtitle: screen.subtitle ?? "",
      status: screen.status ?? "",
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

// A new page with the fake host in place and the screen mounted; `suite` holds the browser and
// the URL of the built UI. `initScripts` run in the page before its own script.
export async function openScreen(
  suite,
  rules = {},
  { viewport = { width: 1200, height: 800 }, initScripts = [] } = {},
) {
  const page = await suite.browser.context.newPage();
  await page.setViewportSize(viewport);
  const host = await installFakeHost(page, rules);
  await page.addInitScript({ content: `window.readScreenIn = ${readScreenIn.toString()};` });
  await page.addInitScript(recordScreenStates, SCREEN_LABELS);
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
  return page.evaluate((labels) => window.readScreenIn(document, labels), SCREEN_LABELS);
}

// The surface area and volume rows of the stats panel, or null where they are not shown.
export function readMeasures(page) {
  return page.evaluate(() => {
    const rows = [...document.querySelectorAll(".stats-panel dl.model-measures div")];
    if (rows.length === 0) return null;
    return Object.fromEntries(
      rows.map((row) => [row.querySelector("dt").textContent, row.querySelector("dd").textContent]),
    );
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

// Clicks a button as a user finds it: by its role and its accessible name.
export function clickButton(page, name) {
  return page.getByRole("button", { name, exact: true }).click();
}

// Clicks the button of the model list's entry `index`.
export function clickModel(page, index) {
  return page
    .getByLabel("Models in file")
    .getByRole("listitem")
    .nth(index)
    .getByRole("button")
    .click();
}

// Opens the screen with `fileName` as the launch file and waits until the status reads `status`.
export async function showScreenFile(openScreen, fileName, bytes, status, options = {}) {
  const opened = await openScreen(
    { get_launch_model: ok(modelFile(fileName, `/models/${fileName}`, bytes)) },
    options,
  );
  await waitForStatus(opened.page, status);
  return opened;
}

// The page boxes of the elements that `selectors` name (null for a missing one).
export function boxes(page, selectors) {
  return page.evaluate((list) => {
    const result = {};
    for (const selector of list) {
      const element = document.querySelector(selector);
      if (!element) {
        result[selector] = null;
        continue;
      }
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      result[selector] = { left, top, right, bottom, width, height };
    }
    return result;
  }, selectors);
}

// The computed values of `properties` on the element that `selector` names.
export function styles(page, selector, properties) {
  return page.evaluate(
    ([sel, props]) => {
      const style = getComputedStyle(document.querySelector(sel));
      return Object.fromEntries(props.map((prop) => [prop, style.getPropertyValue(prop)]));
    },
    [selector, properties],
  );
}

// Opens the screen and its About dialog.
export async function openAboutDialog(openScreen, rules = {}, options = {}) {
  const opened = await openScreen(rules, options);
  await clickButton(opened.page, "About");
  await opened.page.waitForSelector(".modal-backdrop");
  return opened;
}
