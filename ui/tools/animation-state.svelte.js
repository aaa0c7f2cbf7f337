// The screen's side of the shown model's animations: what the viewer's player says, kept as state
// for the animation control, and the control's requests handed back to it.
export class AnimationState {
  names = $state.raw([]);
  index = $state(0);
  playing = $state(false);
  time = $state(0);
  duration = $state(0);
  #player;
  #stop;

  // `player` is the viewer's `animation` (see viewer/scene/animation.js), or undefined without a
  // view.
  constructor(player) {
    this.#player = player;
    if (!player) return;
    this.#take(player.state);
    this.#stop = player.onChange((state) => this.#take(state));
  }

  #take({ names, index, playing, time, duration }) {
    if (names.length !== this.names.length || names.some((name, i) => name !== this.names[i])) {
      this.names = names;
    }
    this.index = index;
    this.playing = playing;
    this.time = time;
    this.duration = duration;
  }

  toggle() {
    if (this.playing) this.#player?.pause();
    else this.#player?.play();
  }

  select(index) {
    this.#player?.select(index);
  }

  seek(seconds) {
    this.#player?.seek(seconds);
  }

  dispose() {
    this.#stop?.();
  }
}
