// Moments of a model load, kept as marks on the page's performance timeline so that a benchmark
// can read where an open spends its time. While a load runs every animation frame is marked too:
// the gaps between those marks are how long the page went without a chance to draw.
const PREFIX = "vorn:";
const FRAME = `${PREFIX}frame`;

// Frames still to mark once the load has ended: the one that draws the model and the next.
const FRAMES_AFTER_END = 2;

let watching = false;
let framesLeft = Infinity;

function markFrame() {
  performance.mark(FRAME);
  if (--framesLeft <= 0) {
    watching = false;
    return;
  }
  requestAnimationFrame(markFrame);
}

export function markStage(name) {
  performance.mark(PREFIX + name);
}

// Starts the marks of a new load; the marks of an earlier load are dropped.
export function markLoadStart(name = "load-start") {
  for (const entry of performance.getEntriesByType("mark")) {
    if (entry.name.startsWith(PREFIX)) performance.clearMarks(entry.name);
  }
  markStage(name);
  framesLeft = Infinity;
  if (!watching) {
    watching = true;
    requestAnimationFrame(markFrame);
  }
}

export function markLoadEnd() {
  framesLeft = Math.min(framesLeft, FRAMES_AFTER_END);
}
