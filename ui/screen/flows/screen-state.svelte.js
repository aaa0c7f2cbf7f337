// The screen's state and every flow that changes it: the launch model, Open, drops, files from a
// second launch, choosing a model, and the failures they end in. Components render this state and
// call these methods; the host bridge and the viewer come in from outside.
import { tick } from "svelte";
import { commands, events, keys } from "../../bridge-words.js";
import { markLoadEnd, markLoadStart, markStage } from "../../load-marks.js";
import { freeBuffer } from "../../viewer/free-memory.js";
import { isModelRefusal } from "../../viewer/limits.js";
import { isModelRoute } from "../../viewer/model-route.js";
import {
  IDLE_STATUS,
  LOADING_STATUS,
  READY_STATUS,
  pictureSavedStatus,
  readyStatus,
  viewRestartedText,
} from "../../texts.js";
import { readDrop } from "./drop-reading.js";
import { failureMessage, failureTexts } from "../../failure-text.js";
import { LoadProgress } from "./load-progress.svelte.js";
import { modelCount } from "./model-entries.js";
import { askLaunchModel, readFromDialog, readFromPath, readRecordOnce } from "./model-reads.js";
import { PictureChoices } from "./picture-choices.svelte.js";
import { sideFilesOf } from "./side-file-reader.js";
import { ViewerSlot } from "./viewer-slot.js";
import { noteLoadEnded, noteLoading, takeLoadingNote } from "./view-restart.js";

// `host` offers invoke(name, args) and listen(name, handler); `createViewer(element)` makes the
// 3D view or throws when it cannot start; `drawPicture(viewer, options)` draws a PNG of it;
// `loadProgress` follows how far a load is (a LoadProgress).
export class ScreenState {
  currentFileName = $state("");
  // The file whose model the view shows: a failed load names its file above but keeps this one.
  shownFileName = $state("");
  statusText = $state(IDLE_STATUS);
  errorText = $state("");
  recoveryHint = $state("");
  sourcePath = $state("");
  isLoading = $state(false);
  currentStats = $state.raw();
  modelList = $state.raw([]);
  selectedModelIndex = $state(0);
  isAboutOpen = $state(false);
  picture;
  // How far a long load is; its own state, shown as a bar in the status line.
  loadProgress;

  subtitle = $derived(this.currentFileName || this.statusText);
  statusMessage = $derived(this.errorText || this.statusText);
  showEmptyState = $derived(!this.currentFileName && !this.isLoading);

  #host;
  #createViewer;
  #slot = new ViewerSlot();
  #unlisteners = [];
  #isStopped = false;
  // Loads may overlap (a drop or a second launch during a load). Each load takes the place of
  // the one before and aborts it; only the load held here may touch the screen. An aborted load
  // stops where it is: the host stops reading and sending its file, the viewer stops parsing it,
  // and what it holds is let go, so that one load's data at most is alive at a time.
  #currentLoad = null;
  // The launch file is asked for before its load begins; a newer load aborts the question too.
  #launchAsk = null;
  // Set while a load has cleared the screen for its file, also after a newer load took its place.
  #isScreenTaken = false;
  // What the screen says of the model the view shows, which a failed load goes back to.
  #shown = {
    currentFileName: "",
    modelList: [],
    currentStats: undefined,
    selectedModelIndex: 0,
    statusText: IDLE_STATUS,
  };

  constructor({ host, createViewer, drawPicture, loadProgress = new LoadProgress() }) {
    this.loadProgress = loadProgress;
    this.#host = host;
    this.#createViewer = createViewer;
    this.picture = new PictureChoices(drawPicture);
  }

  // The 3D view, or undefined when it could not start; tools around the view work on it.
  get viewer() {
    return this.#slot.viewer;
  }

  // Runs once the viewport element is in the page: the 3D view, then the flows.
  start(viewportElement) {
    this.startViewer(viewportElement);
    this.startFlows();
  }

  // The 3D view in the viewport element; loads begun before it wait for it.
  startViewer(viewportElement) {
    this.#slot.fill(() => this.#createViewer(viewportElement));
    if (this.#slot.problem) this.errorText = this.#slot.problem;
  }

  // The launch model, then the files a later launch hands over, the host's refusals, and the
  // host's word that this page replaces one whose process ended.
  startFlows() {
    const loadingBefore = takeLoadingNote();
    this.loadLaunchModel();
    this.listenForOpenFile();
    this.listenForRefusals();
    this.listenForRestart(loadingBefore);
  }

  stop() {
    this.#isStopped = true;
    this.#launchAsk?.abort();
    this.#currentLoad?.abort();
    this.#currentLoad = null;
    for (const unlisten of this.#unlisteners) Promise.resolve(unlisten()).catch(() => {});
    this.viewer?.dispose();
  }

  // The one load routine of every source. `read(signal)` yields the file to show
  // ({fileName, bytes, path}), or null when there is nothing to show, which `onNothing` handles;
  // `signal` aborts when a newer load takes this one's place.
  async load({ read, onNothing = () => {} }) {
    const load = this.#begin();
    try {
      const file = await read(load.signal);
      if (!this.#isCurrent(load)) {
        freeBuffer(file?.bytes?.buffer);
        return;
      }
      if (file == null) return onNothing();
      // Bytes behind the host's route are in hand only once the viewer has fetched them.
      if (!isModelRoute(file.bytes)) this.#bytesInHand();
      await this.#showModel(load, file);
    } catch (failure) {
      if (this.#isCurrent(load)) {
        // The failure is told with the name of the file that failed (a 3MF gets its advice),
        // then a screen that a load had cleared goes back to the model the view still shows, or
        // to the empty screen. The source path stays the failed file's, which the advice offers
        // to open elsewhere.
        this.showError(failure);
        if (this.#isScreenTaken) this.#giveScreenBack();
      }
    } finally {
      if (this.#isCurrent(load)) {
        this.isLoading = false;
        this.#currentLoad = null;
        noteLoadEnded();
        this.loadProgress.end();
        markLoadEnd();
      }
    }
  }

  // The launch file is asked for before the screen shows any sign of loading.
  async loadLaunchModel() {
    let read = null;
    const ask = (this.#launchAsk = new AbortController());
    try {
      const record = await askLaunchModel(this.#host, ask.signal, this.#hearTransfer);
      if (record != null) read = readRecordOnce(record);
    } catch (failure) {
      this.showError(failure);
    } finally {
      if (this.#launchAsk === ask) this.#launchAsk = null;
    }
    if (read == null) {
      // A question given up on leaves the bar to the load that took its place.
      if (!ask.signal.aborted) this.loadProgress.end();
      return markLoadEnd();
    }
    await this.load({ read });
  }

  async listenForOpenFile() {
    await this.#listen(events.openFile, (event) => this.openPath(event.payload));
  }

  // Files a launch named of which none opens: the host says why.
  async listenForRefusals() {
    await this.#listen(events.refusal, (event) => this.showRefusal(event.payload));
  }

  // A refusal of the host goes in the status line as it is; the model shown stays.
  showRefusal(text) {
    this.errorText = String(text);
    this.recoveryHint = "";
  }

  async #listen(event, handler) {
    try {
      const unlisten = await this.#host.listen(event, handler);
      if (this.#isStopped) Promise.resolve(unlisten()).catch(() => {});
      else this.#unlisteners.push(unlisten);
    } catch (failure) {
      this.errorText = failureMessage(failure);
    }
  }

  // `loadingBefore` names the file the ended page was loading, taken before this page's own
  // loads note theirs.
  async listenForRestart(loadingBefore) {
    await this.#listen(events.viewRestarted, (event) => {
      this.errorText = viewRestartedText(event.payload, loadingBefore);
    });
  }

  async openPath(path) {
    this.#clearMessages();
    markLoadStart("path-asked");
    await this.load({ read: readFromPath(this.#host, path, this.#hearTransfer) });
  }

  async openFromDialog() {
    if (this.isLoading) return;
    this.#clearMessages();
    await this.load({
      read: readFromDialog(this.#host, this.#hearTransfer),
      onNothing: () => (this.statusText = this.currentFileName ? READY_STATUS : IDLE_STATUS),
    });
  }

  async handleDrop(event) {
    event.preventDefault();
    this.#clearMessages();
    this.sourcePath = "";
    const dropped = readDrop(event.dataTransfer);
    if (dropped?.error) this.errorText = dropped.error;
    else if (dropped) await this.load(dropped);
  }

  pickModel(index) {
    if (!this.viewer || index === this.selectedModelIndex) return;
    try {
      this.currentStats = this.viewer.selectModel(index);
      this.selectedModelIndex = index;
      Object.assign(this.#shown, { currentStats: this.currentStats, selectedModelIndex: index });
    } catch (failure) {
      this.showError(failure);
    }
  }

  async openInDefaultApp() {
    if (!this.sourcePath) return;
    await this.#invokeShowingFailure(commands.openInDefaultApp, {
      [keys.filePath]: this.sourcePath,
    });
  }

  async openUrl(link) {
    await this.#invokeShowingFailure(commands.openUrl, { [keys.url]: link });
  }

  // A picture of the view as it is, saved where the user picks; `choices` holds its `scale` and
  // whether it has its `background`, the picture choices' unless given.
  async savePicture(choices) {
    if (!this.#slot.isTried) await this.#slot.tried;
    if (!this.viewer) {
      this.errorText = this.#slot.problem;
      return;
    }
    try {
      const subject = { host: this.#host, viewer: this.viewer, modelFileName: this.shownFileName };
      const path = await this.picture.save(subject, choices);
      if (path === null) return;
      this.errorText = "";
      this.statusText = pictureSavedStatus(path);
    } catch (failure) {
      this.errorText = failureMessage(failure);
    }
  }

  showError(failure) {
    const refused = isModelRefusal(failure);
    const texts = failureTexts(failureMessage(failure), this.currentFileName, refused);
    this.errorText = texts.errorText;
    this.recoveryHint = texts.recoveryHint;
  }

  // An answer that brings the bytes tells in its pieces how much of the file has come; an answer
  // given up on tells nothing more (the bridge drops it).
  #hearTransfer = (share) => this.loadProgress.transferred(share);

  #bytesInHand() {
    markStage("decoded");
    this.loadProgress.decoded();
  }

  #begin() {
    // What the bar showed belongs to the load or launch question this one takes the place of.
    if (this.#launchAsk || this.#currentLoad) this.loadProgress.end();
    this.#launchAsk?.abort();
    this.#currentLoad?.abort();
    this.#currentLoad = new AbortController();
    this.isLoading = true;
    return this.#currentLoad;
  }

  #isCurrent(load) {
    return load === this.#currentLoad;
  }

  #clearMessages() {
    this.errorText = "";
    this.recoveryHint = "";
  }

  async #showModel(load, { fileName, bytes, path, sideRoute }) {
    if (!this.#slot.isTried) {
      await this.#slot.tried;
      if (!this.#isCurrent(load)) return freeBuffer(bytes.buffer);
    }
    if (!this.viewer) {
      this.errorText = this.#slot.problem;
      return;
    }
    this.#clearMessages();
    this.#isScreenTaken = true;
    this.currentStats = undefined;
    this.modelList = [];
    this.selectedModelIndex = 0;
    this.sourcePath = path;
    this.currentFileName = fileName;
    this.statusText = LOADING_STATUS;
    noteLoading(fileName);
    let entries;
    let sideFiles;
    try {
      sideFiles = await sideFilesOf(this.#host, fileName, path, sideRoute);
      if (!this.#isCurrent(load)) return;
      entries = await this.viewer.loadModel(fileName, bytes, {
        signal: load.signal,
        sideFiles,
        onProgress: (share) => this.#isCurrent(load) && this.loadProgress.parsed(share),
        // How much of a file behind the host's route has come.
        onReceived: (share) => {
          if (!this.#isCurrent(load)) return;
          if (share < 1) this.loadProgress.transferred(share);
          else this.#bytesInHand();
        },
      });
    } finally {
      // The viewer has parsed what it keeps; the file's bytes would otherwise wait for the
      // collector, which may keep several replaced files in memory.
      freeBuffer(bytes.buffer);
    }
    if (!this.#isCurrent(load)) return;
    this.shownFileName = fileName;
    this.modelList = entries;
    this.selectedModelIndex = 0;
    this.currentStats = entries[0]?.stats;
    this.statusText = readyStatus(modelCount(entries), sideFiles?.missing);
    this.#isScreenTaken = false;
    this.#shown = {
      currentFileName: fileName,
      modelList: entries,
      currentStats: this.currentStats,
      selectedModelIndex: 0,
      statusText: this.statusText,
    };
    tick().then(() => markStage("stats-shown"));
  }

  #giveScreenBack() {
    Object.assign(this, this.#shown);
    this.#isScreenTaken = false;
  }

  // A failing command changes only the error text; the advice and the model stay.
  async #invokeShowingFailure(name, args) {
    try {
      await this.#host.invoke(name, args);
    } catch (failure) {
      this.errorText = failureMessage(failure);
    }
  }
}
