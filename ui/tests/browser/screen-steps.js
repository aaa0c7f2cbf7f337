// The arranging steps that several flow tests share: a file chosen in the Open dialog, a second
// launch over a shown model, second launches the host holds unanswered.
import { expect } from "vitest";
import { hold, ok } from "./fake-host.js";
import { clickButton, readScreen, waitForOpenFileListener, waitForStatus } from "./screen-page.js";

// Opens the screen with the dialog answering `file` (a model record or null for a cancel), plus
// any further host `rules`, and clicks Open.
export async function openFromDialog(openScreen, file, rules = {}, options = {}) {
  const opened = await openScreen({ open_model_file: ok(file), ...rules }, options);
  await clickButton(opened.page, "Open");
  return opened;
}

// Opens the screen with `launch` as the launch model, waits until the status reads `status`,
// then names `path` in a second launch whose read the host answers with `read`. `shown` is the
// screen as it was just before the second launch.
export async function secondLaunchOver(openScreen, { launch, status, path, read }) {
  const { page, host } = await openScreen({ get_launch_model: ok(launch), read_model_path: read });
  await waitForStatus(page, status);
  await waitForOpenFileListener(host);
  const shown = await readScreen(page);
  await host.emit("open-file", path);
  return { page, host, shown };
}

// Opens the screen and names each of `paths` in a second launch, in order; the host holds every
// read until the test releases it.
export async function heldSecondLaunches(openScreen, paths) {
  const { page, host } = await openScreen({ read_model_path: hold() });
  await waitForOpenFileListener(host);
  for (const path of paths) await host.emit("open-file", path);
  await expect.poll(() => host.held()).toEqual(paths.map(() => "read_model_path"));
  return { page, host };
}
