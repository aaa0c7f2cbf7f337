// Writes the glTF fixtures as they ship (compressed, textured, metallic, animated) as files, for the
// tests of the real program:
//
//     node testkit/models/write-shipped-gltf.mjs <output folder>
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  animatedGlb,
  basisKtx2Glb,
  dracoGlb,
  ktx2Glb,
  meshoptGlb,
  metalSphereGlb,
  sphereGeometry,
  webpGltf,
} from "./shipped-gltf.js";

const folder = process.argv[2];
if (!folder) {
  console.error("usage: write-shipped-gltf.mjs <output folder>");
  process.exit(2);
}
const files = {
  "draco.glb": await dracoGlb(sphereGeometry(1)),
  "meshopt.glb": await meshoptGlb(),
  "ktx2.glb": ktx2Glb(),
  "basis-etc1s.glb": await basisKtx2Glb("etc1s"),
  "basis-uastc.glb": await basisKtx2Glb("uastc"),
  "basis-uastc-zstd.glb": await basisKtx2Glb("uastc-zstd"),
  "webp.gltf": webpGltf(),
  "metal-sphere.glb": metalSphereGlb(),
  "animated.glb": animatedGlb(),
};
for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
