// How far a long load is, for the status line's progress bar: the answer's transfer from the
// host, the decoding of its bytes and the parse, each a fixed share of the bar. The bar shows only
// once a load has run SHOW_AFTER_MS since its file's data began to come; a shorter load never
// shows it.

export const SHOW_AFTER_MS = 500;

// Shares of the bar, from the stages' times for a big file: the transfer takes most.
const TRANSFER_SHARE = 0.6;
const DECODED_SHARE = 0.7;
const PARSE_SHARE = 0.3;

// `timers` holds setTimeout and clearTimeout, so that tests can hand in their own clock.
export class LoadProgress {
  // From 0 to 1.
  share = $state(0);
  shown = $state(false);

  #timers;
  #timer = null;

  constructor({ timers = globalThis } = {}) {
    this.#timers = timers;
  }

  get isRunning() {
    return this.#timer !== null || this.shown;
  }

  // `share` (0 to 1) of the host's answer has come.
  transferred(share) {
    this.#advance(TRANSFER_SHARE * share);
  }

  // The file's bytes are in hand.
  decoded() {
    this.#advance(DECODED_SHARE);
  }

  // `share` (0 to 1) of the parse is done.
  parsed(share) {
    this.#advance(DECODED_SHARE + PARSE_SHARE * share);
  }

  // The load ended (or another took its place): the bar goes and starts from nothing next time.
  end() {
    if (this.#timer !== null) this.#timers.clearTimeout(this.#timer);
    this.#timer = null;
    this.shown = false;
    this.share = 0;
  }

  #advance(share) {
    if (!this.isRunning) {
      this.#timer = this.#timers.setTimeout(() => {
        this.#timer = null;
        this.shown = true;
      }, SHOW_AFTER_MS);
    }
    // The bar never goes back within one load.
    this.share = Math.max(this.share, Math.min(1, share));
  }
}
