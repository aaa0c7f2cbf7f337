// Measures a part's meshes away from the page's thread, so a big model's sums never stall the view.
import { measureMeshes } from "./mesh-measures.js";

self.onmessage = ({ data }) => {
  try {
    self.postMessage({ result: measureMeshes(data.meshes) });
  } catch (error) {
    self.postMessage({ error: String(error?.message ?? error) });
  }
};
