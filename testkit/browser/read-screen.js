// What the screen shows, as plain data, with each part found by its role or accessible name.
// It runs inside the page, in the browser tests and in the real program alike, so it is one
// self-contained function: `labels` carries the texts it looks for.
export function readScreenIn(document, labels) {
  const text = (node) => (node ? node.textContent.replace(/\s+/g, " ").trim() : null);
  const shell = document.querySelector('[role="application"]');
  if (!shell) return null;
  const banner = shell.querySelector("header");
  const open = [...banner.querySelectorAll("button")].find((button) =>
    [labels.open, labels.loading].includes(text(button)),
  );
  const status = shell.querySelector('[role="status"]');
  const stats = shell.querySelector(`[aria-label="${labels.statsPanel}"]`);
  // The model's own stats are the panel's first list; the area and volume follow in another.
  const rows = stats ? [...(stats.querySelector("dl")?.children ?? [])] : [];
  const list = shell.querySelector(`[aria-label="${labels.modelList}"]`);
  const recovery = shell.querySelector('[role="note"]');
  const withText = (selector, wanted) =>
    [...shell.querySelectorAll(selector)].find((node) => text(node) === wanted) ?? null;
  return {
    subtitle: text(banner.querySelector("h1 + p")),
    open: text(open),
    openDisabled: open ? open.disabled : null,
    spin: status?.getAttribute("aria-busy") === "true",
    status: text(status),
    // The one button with a text over the view itself; the rest sit in the top bar, the side
    // panel, a tool bar or a dialog.
    emptyState: text(
      [...shell.querySelectorAll("button")].find(
        (node) => !node.closest('header, aside, [role="toolbar"], [role="dialog"]') && text(node),
      ),
    ),
    overlay: text(withText("div", labels.dropOverlay)),
    dragging: withText("div", labels.dropOverlay) !== null,
    panelEmpty: text(withText("p", labels.noModel)),
    stats: rows.length
      ? Object.fromEntries(rows.map((row) => [text(row.children[0]), text(row.children[1])]))
      : null,
    models: list
      ? {
          heading: text(list.children[0].children[0]),
          count: text(list.children[0].children[1]),
          entries: [...list.querySelectorAll("li > button")].map((button) => ({
            name: text(button.children[0]),
            verts: text(button.children[1]),
            active: button.getAttribute("aria-current") === "true",
          })),
        }
      : null,
    recovery: recovery
      ? { hint: text(recovery.querySelector("p")), button: text(recovery.querySelector("button")) }
      : null,
    about: document.querySelector('[role="dialog"]') !== null,
  };
}
