// Mounts and unmounts the screen on request, so that the browser tests can watch what it
// releases when it goes away.
import { mount, unmount } from "svelte";
import ViewerShell from "../../../screen/ViewerShell.svelte";
import "../../../styles.css";

let screen;

window.mountScreen = () => {
  screen = mount(ViewerShell, { target: document.getElementById("app") });
};

window.unmountScreen = () => unmount(screen);

window.testbedReady = true;
