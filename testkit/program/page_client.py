"""A second client of the page's bridge transport, installed through the probe, so that tests
can run host commands the way the page does and see every answer."""

import json

# Installed in the page through the probe: a second client of the page's transport. It sends
# requests with ids far above the page's own, takes their answers (counting every answer, so a
# second one would show) and records every event, then lets everything else through to the
# page's bridge module unchanged.
PAGE_CLIENT = r"""
if (!window.__e2eBridge) {
  const original = window.__vornBridge;
  const waiting = new Map();
  const answers = [];
  const events = [];
  let next = 1_000_000_000;
  window.__vornBridge = {
    ...original,
    reply(id, ok, value) {
      answers.push(id);
      const settle = waiting.get(id);
      if (!settle) return original.reply(id, ok, value);
      waiting.delete(id);
      settle({ ok, value });
    },
    emit(listener, name, payload) {
      events.push({ listener, name, payload });
      return original.emit(listener, name, payload);
    },
  };
  // `text` may be a raw request text with ID in place of its id, to send malformed requests.
  const send = (request, text) => {
    const id = next++;
    const answer = new Promise((resolve) => waiting.set(id, resolve));
    const message = text === undefined ? JSON.stringify({ id, ...request }) : text.replace("ID", id);
    window.webkit.messageHandlers.vorn.postMessage(message);
    return { id, answer };
  };
  window.__e2eBridge = { send, answers, events };
}
return true;
"""


def install_client(viewer):
    viewer.eval(PAGE_CLIENT)


def invoke(viewer, cmd, args=None, timeout_ms=30000):
    """Runs one command through the page's transport: {"ok": bool, "value": ...}."""
    body = f"""
    const {{ answer }} = window.__e2eBridge.send({{ kind: "invoke", cmd: {json.dumps(cmd)},
                                                 args: {json.dumps(args or {})} }});
    const late = new Promise((resolve) => setTimeout(() => resolve({{ late: true }}), {timeout_ms}));
    return await Promise.race([answer, late]);
    """
    result = viewer.eval(body)
    if result.get("late"):
        raise AssertionError(f"{cmd} was not answered")
    return result


def send_raw(viewer, text, wait_ms=3000):
    """Posts a request text as it is (ID replaced by a fresh id); the answer, or None when
    none came within `wait_ms`."""
    body = f"""
    const {{ answer }} = window.__e2eBridge.send(null, {json.dumps(text)});
    const none = new Promise((resolve) => setTimeout(() => resolve(null), {wait_ms}));
    return await Promise.race([answer, none]);
    """
    return viewer.eval(body)
