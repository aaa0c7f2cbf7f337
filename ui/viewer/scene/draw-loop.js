// When the view draws: one frame for each request, every frame while a pointer holds the controls,
// their inertia moves the camera or an animation plays, and nothing at rest.
// `draw()` draws the scene once. Tools that follow the model (a section plane) place themselves
// in a hook that runs before each draw. Motions (a playing animation) step before each draw too,
// and each tells whether it goes on, which asks for the next frame. `markNextDraw()` marks the next frame in the page's
// performance timeline ("vorn:draw-start", "vorn:model-drawn"): it is the one that first draws a
// new model.
export function createDrawLoop({ controls, updateControls, canvas }, draw) {
  // While a pointer holds the controls, every frame is drawn, as the pointer may move the camera
  // by steps too small for the controls to report; the inertia then keeps frames coming.
  let interacting = false;
  let marked = false;
  const beforeDraw = new Set();
  const motions = new Set();
  const frames = createFrameRequests(() => {
    let moving = updateControls();
    for (const step of motions) moving = step() || moving;
    for (const hook of beforeDraw) hook();
    if (marked) performance.mark("vorn:draw-start");
    draw();
    if (marked) performance.mark("vorn:model-drawn");
    marked = false;
    return moving || interacting;
  });
  controls.addEventListener("change", frames.request);
  controls.addEventListener("start", () => {
    interacting = true;
    frames.request();
  });
  controls.addEventListener("end", () => {
    interacting = false;
    frames.request();
  });
  // A context that comes back after a loss holds nothing until it is drawn again.
  canvas.addEventListener("webglcontextrestored", frames.request);

  return {
    request: frames.request,
    // The pending animation-frame request, or 0 while the view is at rest.
    get pending() {
      return frames.pending;
    },
    markNextDraw: () => {
      marked = true;
    },
    onBeforeDraw: (hook) => subscribe(beforeDraw, hook),
    // `step()` runs before each draw and answers whether it moves on; a motion that starts again
    // asks for a frame.
    onMotion: (step) => subscribe(motions, step),
    stop() {
      frames.stop();
      beforeDraw.clear();
      motions.clear();
    },
  };
}

// Adds `entry` to `set` and returns what takes it out again.
export function subscribe(set, entry) {
  set.add(entry);
  return () => set.delete(entry);
}

// Draws the view only when something visible has changed. Anything that changes what the view
// shows (the camera, the canvas size, the scene, a texture that finished loading) asks for a
// frame; requests made before that frame is drawn share it. A frame may ask for the next one
// itself, which keeps motion that is still settling (the orbit controls' inertia) going frame by
// frame, and the loop stops once nothing asks any more.
export function createFrameRequests(drawFrame, clock = window) {
  let pending = 0;
  let stopped = false;

  function draw() {
    pending = 0;
    if (drawFrame()) request();
  }

  function request() {
    if (stopped || pending !== 0) return;
    pending = clock.requestAnimationFrame(draw);
  }

  function stop() {
    stopped = true;
    if (pending !== 0) clock.cancelAnimationFrame(pending);
    pending = 0;
  }

  return {
    request,
    stop,
    // The id of the animation frame asked for, or 0 while none is.
    get pending() {
      return pending;
    },
  };
}
