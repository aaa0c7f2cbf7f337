// Puts the framing routine and three.js within reach of page.evaluate in the browser tests.
import * as THREE from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import * as framing from "../../../viewer/framing.js";

window.testbed = { THREE, OrbitControls, ...framing };
window.testbedReady = true;
