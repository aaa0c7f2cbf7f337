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
