import { mount } from "svelte";
import "../styles.css";
import App from "./App.svelte";
import { loadEngine } from "./flows/engine-load.js";

// Started before the mount, which it overlaps; the screen awaits the same import.
loadEngine().catch(() => {});
mount(App, { target: document.getElementById("app") });
