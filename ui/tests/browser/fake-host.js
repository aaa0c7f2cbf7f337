// A stand-in for the desktop host at the level of its transport: it receives the page's bridge
// messages through window.webkit.messageHandlers.vorn.postMessage and answers them through
// window.__vornBridge.reply, as the real host does. Each test says how each command answers
// (a result, an error text, or held back until the test releases it), reads the calls that the
// page made, and can emit host events such as "open-file".

// Runs in the page before any of its scripts. `rules` maps a command name to its answer; the
// rule "listen" may hold subscriptions back, and releasing one with ok() puts it in place.
function fakeHostInPage(rules) {
  const state = {
    rules: { ...rules },
    calls: [],
    messages: [],
    held: [],
    listeners: [],
    unlistened: [],
  };
  let nextListener = 1;

  // Answers arrive on a later task, as they would from another process.
  function reply(id, ok, value) {
    setTimeout(() => window.__vornBridge.reply(id, ok, value), 0);
  }

  function answer(id, rule) {
    reply(id, rule.ok, rule.value);
  }

  function subscribe(message) {
    const listener = nextListener++;
    state.listeners.push({ listener, event: message.event });
    reply(message.id, true, listener);
  }

  function receive(text) {
    const message = JSON.parse(text);
    state.messages.push(`${message.kind} ${message.cmd ?? message.event ?? message.request}`);
    if (message.kind === "invoke") {
      state.calls.push({ cmd: message.cmd, args: message.args });
      const rule = state.rules[message.cmd] ?? {
        ok: false,
        value: `No answer set for ${message.cmd}`,
      };
      if (rule.hold) state.held.push({ id: message.id, cmd: message.cmd });
      else answer(message.id, rule);
    } else if (message.kind === "listen") {
      if (state.rules.listen?.hold) state.held.push({ id: message.id, cmd: "listen", message });
      else subscribe(message);
    } else if (message.kind === "cancel") {
      reply(message.id, true, null);
    } else if (message.kind === "unlisten") {
      state.unlistened.push(message.listener);
      state.listeners = state.listeners.filter((entry) => entry.listener !== message.listener);
      reply(message.id, true, null);
    }
  }

  window.webkit = { messageHandlers: { vorn: { postMessage: receive } } };
  window.__fakeHost = {
    state,
    setRule(cmd, rule) {
      state.rules[cmd] = rule;
    },
    // Settles the oldest held call of `cmd`; false when none is waiting.
    release(cmd, rule) {
      const index = state.held.findIndex((call) => call.cmd === cmd);
      if (index < 0) return false;
      const [call] = state.held.splice(index, 1);
      if (call.cmd === "listen" && rule.ok) subscribe(call.message);
      else answer(call.id, rule);
      return true;
    },
    // Settles the oldest held call of `cmd` with `record` the way the host sends a long answer:
    // the record's data text goes ahead in pieces of `size` characters, and the reply takes it
    // back.
    releaseInPieces(cmd, record, size) {
      const index = state.held.findIndex((call) => call.cmd === cmd);
      if (index < 0) return false;
      const [{ id }] = state.held.splice(index, 1);
      const text = record.data;
      const pieces = [];
      for (let at = 0; at < text.length; at += size) pieces.push(text.slice(at, at + size));
      pieces.forEach((piece, number) => {
        const ending = text.slice(-4);
        window.__vornBridge.part(id, 0, piece, number, pieces.length, text.length, ending);
      });
      setTimeout(() => {
        window.__vornBridge.reply(id, true, { ...record, data: window.__vornBridge.take(id, 0) });
      }, 0);
      return true;
    },
    emit(event, payload) {
      for (const entry of state.listeners) {
        if (entry.event === event) window.__vornBridge.emit(entry.listener, event, payload);
      }
      return state.listeners.filter((entry) => entry.event === event).length;
    },
  };
}

// Answer shapes for the rules.
export const ok = (value) => ({ ok: true, value });
export const fail = (text) => ({ ok: false, value: text });
export const hold = () => ({ hold: true });

export function modelFile(fileName, filePath, bytes) {
  return { fileName, filePath, data: Buffer.from(bytes).toString("base64") };
}

// Installs the fake host into every page of `page`'s future loads; `rules` holds the answers
// in place before the page's own script starts (get_launch_model is asked at once).
export async function installFakeHost(page, rules = {}) {
  await page.addInitScript(fakeHostInPage, { get_launch_model: ok(null), ...rules });
  return {
    setRule: (cmd, rule) => page.evaluate(([c, r]) => window.__fakeHost.setRule(c, r), [cmd, rule]),
    release: (cmd, rule) => page.evaluate(([c, r]) => window.__fakeHost.release(c, r), [cmd, rule]),
    releaseInPieces: (cmd, record, size) =>
      page.evaluate(([c, r, s]) => window.__fakeHost.releaseInPieces(c, r, s), [cmd, record, size]),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => window.__fakeHost.emit(e, p), [event, payload]),
    calls: () => page.evaluate(() => structuredClone(window.__fakeHost.state.calls)),
    messages: () => page.evaluate(() => [...window.__fakeHost.state.messages]),
    held: () => page.evaluate(() => window.__fakeHost.state.held.map((call) => call.cmd)),
    listeners: () => page.evaluate(() => structuredClone(window.__fakeHost.state.listeners)),
    unlistened: () => page.evaluate(() => [...window.__fakeHost.state.unlistened]),
  };
}
