// Which key press belongs to the view tools. The tools' keys act only while the focus is outside
// text fields and dialogs, and never with Ctrl, Alt or Meta held, which belong to the page and
// the system.
const TYPING = "input, textarea, select, [contenteditable]:not([contenteditable='false'])";
const DIALOG = "dialog, [role='dialog'], [role='alertdialog']";

export function isToolKeyEvent(event, document = globalThis.document) {
  if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return false;
  const target = event.target;
  if (target?.closest?.(TYPING) || target?.closest?.(DIALOG)) return false;
  // A modal dialog anywhere on the page holds the keys, wherever the focus happens to be.
  return !document?.querySelector?.("[aria-modal='true']");
}

const sameKey = (a, b) =>
  a.length === 1 && b.length === 1 ? a.toLowerCase() === b.toLowerCase() : a === b;

// The tool (or menu item) whose keys hold `key`, searching menus too.
export function toolForKey(tools, key) {
  for (const tool of tools) {
    if (tool.keys?.some((own) => sameKey(own, key))) return tool;
    const inner = tool.items ? toolForKey(tool.items, key) : null;
    if (inner) return inner;
  }
  return null;
}

// The key card's lines: every tool and menu item with keys, in strip order.
export function keyCardLines(tools) {
  return tools.flatMap((tool) => [
    ...(tool.keys?.length
      ? [{ keys: tool.keyText ?? tool.keys.join(" "), label: tool.label }]
      : []),
    ...(tool.items ? keyCardLines(tool.items) : []),
  ]);
}
