// What the screen needs to say after its view had to restart: the page's process ended (the
// system's out-of-memory killer, a crash in the graphics stack) and the host loaded the page
// again in a new one, which its view-restarted event tells why ("crashed" or "memory"). The name
// of the file a load is reading is kept in the session's storage, which lives outside the page's
// process, so the new page can name the file the old one was loading when it ended.

const LOADING_KEY = "vorn.loading-file";

// A page without storage (a test's, or one whose storage is refused) keeps no note; nothing else
// depends on it.
function sessionStore() {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function noteLoading(fileName) {
  try {
    sessionStore()?.setItem(LOADING_KEY, fileName);
  } catch {
    // A full or refused storage only loses the name in a later restart's message.
  }
}

export function noteLoadEnded() {
  try {
    sessionStore()?.removeItem(LOADING_KEY);
  } catch {
    // As above.
  }
}

// The file the page before this one was loading when it ended, or "" (then forgotten).
export function takeLoadingNote() {
  try {
    const store = sessionStore();
    const name = store?.getItem(LOADING_KEY) ?? "";
    store?.removeItem(LOADING_KEY);
    return name;
  } catch {
    return "";
  }
}
