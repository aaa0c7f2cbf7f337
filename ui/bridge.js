// The page's way to the host: commands that answer once, and events from the host.
//
// Page to host: window.webkit.messageHandlers.vorn.postMessage(text), where text is JSON:
//   {"id": n, "kind": "invoke", "cmd": name, "args": {...}}
//   {"id": n, "kind": "listen", "event": name}              (answers the listener id)
//   {"id": n, "kind": "unlisten", "event": name, "listener": listenerId}
//   {"id": n, "kind": "cancel", "request": m}   (this page gave up on request m)
// Host to page: window.__vornBridge.reply(id, ok, value) settles request n exactly once, with
// the result or the host's plain error text; window.__vornBridge.emit(listenerId, name, payload)
// delivers an event to one listener. A long text of an answer (the base64 of a big model file)
// may come ahead of its reply in pieces, window.__vornBridge.part(id, index, piece, number, count)
// (piece `number` from 0 of the `count` pieces of the whole answer), and the reply then takes
// them back as one text with window.__vornBridge.take(id, index).

const pending = new Map();
const listeners = new Map();
const pieces = new Map();
// Who hears how much of a call's answer has come, by call id.
const progress = new Map();
// Ids of calls given up on; the host may have sent some of their answer before it heard.
const givenUp = new Set();
let nextId = 1;

function post(message) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    try {
      window.webkit.messageHandlers.vorn.postMessage(JSON.stringify({ id, ...message }));
    } catch (error) {
      pending.delete(id);
      reject(new Error(`The host bridge is not available: ${error.message ?? error}`));
    }
  });
}

function reply(id, ok, value) {
  givenUp.delete(id);
  progress.delete(id);
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (ok) call.resolve(value);
  else call.reject(typeof value === "string" ? value : String(value));
}

function emit(listenerId, name, payload) {
  listeners.get(listenerId)?.({ event: name, id: listenerId, payload });
}

function part(id, index, piece, number, count) {
  // The pieces of an answer given up on are not kept.
  if (givenUp.has(id)) return;
  const key = `${id}:${index}`;
  const list = pieces.get(key);
  if (list) list.push(piece);
  else pieces.set(key, [piece]);
  if (Number.isInteger(number) && Number.isInteger(count) && count > 0) {
    progress.get(id)?.(Math.min(1, (number + 1) / count));
  }
}

function take(id, index) {
  const key = `${id}:${index}`;
  const list = pieces.get(key) ?? [];
  pieces.delete(key);
  return list.join("");
}

window.__vornBridge = Object.freeze({ reply, emit, part, take });

// Resolves with the command's result; rejects with the host's error text, unchanged. Once
// `signal` aborts, the call rejects with the signal's reason, what came of its answer is dropped,
// and the host is told to stop the call's work (a file read, its transfer). `onProgress(share)`
// hears what share of a long answer has come while it comes in pieces.
export function invoke(name, args = {}, { signal, onProgress } = {}) {
  if (signal?.aborted) return Promise.reject(signal.reason);
  const id = nextId;
  if (onProgress) progress.set(id, onProgress);
  const answer = post({ kind: "invoke", cmd: name, args });
  if (!pending.has(id)) progress.delete(id);
  if (!signal || !pending.has(id)) return answer;
  const giveUp = () => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    progress.delete(id);
    givenUp.add(id);
    dropPieces(id);
    post({ kind: "cancel", request: id }).catch(() => {});
    call.reject(signal.reason);
  };
  signal.addEventListener("abort", giveUp, { once: true });
  return answer.finally(() => signal.removeEventListener("abort", giveUp));
}

function dropPieces(id) {
  for (const key of pieces.keys()) if (key.startsWith(`${id}:`)) pieces.delete(key);
}

// Resolves with a function that removes the handler and tells the host to stop delivering.
export async function listen(name, handler) {
  const listenerId = await post({ kind: "listen", event: name });
  listeners.set(listenerId, handler);
  return async () => {
    if (!listeners.delete(listenerId)) return;
    await post({ kind: "unlisten", event: name, listener: listenerId });
  };
}
