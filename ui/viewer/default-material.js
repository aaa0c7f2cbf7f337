// The material a model gets where its file carries none of its own.
import { MeshStandardMaterial } from "three";

const DEFAULT_COLOR = 0xb7c7d8;

export function createDefaultMaterial() {
  return new MeshStandardMaterial({ color: DEFAULT_COLOR, roughness: 0.56, metalness: 0.08 });
}
