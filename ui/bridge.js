// The page's way to the host: commands that answer once, and events from the host. The protocol
// is described in one place, host/src/bridge_protocol.h; the names of the commands and events and
// the keys of their records are in bridge.json (see bridge-words.js).

const pending = new Map();
const listeners = new Map();
// The long texts on their way, by "id:index": a list of pieces, or the reader the call handed in.
const pieces = new Map();
// The calls that read their long texts themselves, by call id.
const readers = new Map();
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
  readers.delete(id);
  // The reply has taken what it holds; a text it left is let go.
  dropPieces(id);
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (ok) call.resolve(value);
  else call.reject(typeof value === "string" ? value : String(value));
}

function emit(listenerId, name, payload) {
  listeners.get(listenerId)?.({ event: name, id: listenerId, payload });
}

function part(id, index, piece, number, count, length, ending) {
  // The pieces of an answer given up on are not kept.
  if (givenUp.has(id)) return;
  const key = `${id}:${index}`;
  let text = pieces.get(key);
  if (!text) {
    const read = readers.get(id);
    const sized = Number.isSafeInteger(length) && length >= 0 && typeof ending === "string";
    text = read && sized ? read({ length, ending }) : [];
    pieces.set(key, text);
  }
  if (Array.isArray(text)) text.push(piece);
  else text.add(piece);
  if (Number.isInteger(number) && Number.isInteger(count) && count > 0) {
    progress.get(id)?.(Math.min(1, (number + 1) / count));
  }
}

function take(id, index) {
  const key = `${id}:${index}`;
  const text = pieces.get(key) ?? [];
  pieces.delete(key);
  return Array.isArray(text) ? text.join("") : text.finish();
}

window.__vornBridge = Object.freeze({ reply, emit, part, take });

// Resolves with the command's result; rejects with the host's error text, unchanged. Once
// `signal` aborts, the call rejects with the signal's reason, what came of its answer is dropped,
// and the host is told to stop the call's work (a file read, its transfer). `onProgress(share)`
// hears what share of a long answer has come while it comes in pieces. `readText({length,
// ending})` makes a reader for each long text of the answer that comes in pieces: its
// `add(piece)` takes each piece as it comes (so the piece can be let go at once), the answer then
// holds what its `finish()` returns in place of the text, and its `drop()` lets go of what it
// holds when the call is given up. Neither may throw.
export function invoke(name, args = {}, { signal, onProgress, readText } = {}) {
  if (signal?.aborted) return Promise.reject(signal.reason);
  const id = nextId;
  if (onProgress) progress.set(id, onProgress);
  if (readText) readers.set(id, readText);
  const answer = post({ kind: "invoke", cmd: name, args });
  if (!pending.has(id)) {
    progress.delete(id);
    readers.delete(id);
  }
  if (!signal || !pending.has(id)) return answer;
  const giveUp = () => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    progress.delete(id);
    readers.delete(id);
    givenUp.add(id);
    dropPieces(id);
    post({ kind: "cancel", request: id }).catch(() => {});
    call.reject(signal.reason);
  };
  signal.addEventListener("abort", giveUp, { once: true });
  return answer.finally(() => signal.removeEventListener("abort", giveUp));
}

function dropPieces(id) {
  for (const [key, text] of pieces) {
    if (!key.startsWith(`${id}:`)) continue;
    pieces.delete(key);
    if (!Array.isArray(text)) text.drop();
  }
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
