// The textures that 3DS, Collada, FBX and VRML files name beside themselves. Their loaders ask
// three.js's image loader for each name as they parse, and that cannot wait for the host: the
// loading manager here answers every name with a stand-in picture whose address carries the
// name's number, and once the parse is done each texture holding a stand-in gets the picture read
// from the side files, or leaves its material when there is none. Pictures the file carries itself
// (data: and blob: addresses) load as they are.
import { ImageLoader, LoadingManager, SRGBColorSpace } from "three";
import { SIDE_FILE_KINDS } from "./side-files.js";

// A transparent picture of one pixel, which the page's content policy admits as a data: URL.
const STAND_IN = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
const STAND_IN_MARK = /#vorn-side-(\d+)$/;
const COLOUR_MAPS = new Set(["map", "emissiveMap"]);

// The loader's manager for one import, and `settle(root)`, which puts the side files' pictures
// into the textures of `root`'s materials once the parse is done.
export function sideTextureManager() {
  const names = [];
  let pending = 0;
  let idle = () => {};
  const manager = new LoadingManager();
  manager.setURLModifier((url) => {
    if (/^(data|blob):/i.test(url)) return url;
    names.push(url);
    return `${STAND_IN}#vorn-side-${names.length - 1}`;
  });
  manager.itemStart = ((start) => (url) => {
    pending++;
    start(url);
  })(manager.itemStart);
  manager.itemEnd = ((end) => (url) => {
    end(url);
    if (--pending === 0) idle();
  })(manager.itemEnd);
  const loadsEnded = () =>
    pending === 0 ? Promise.resolve() : new Promise((resolve) => (idle = resolve));

  return {
    manager,
    async settle(root, sideFiles) {
      if (names.length === 0) return;
      await loadsEnded();
      const pictures = new Map();
      const pictureOf = (index) => {
        if (!pictures.has(index)) pictures.set(index, readPicture(sideFiles, names[index]));
        return pictures.get(index);
      };
      const fills = [];
      forEachTexture(root, (material, key, texture) => {
        const mark = STAND_IN_MARK.exec(texture.image?.src ?? "");
        if (!mark) return;
        fills.push(
          pictureOf(Number(mark[1])).then((picture) => {
            if (picture) {
              texture.image = picture;
              // Pictures of colour hold sRGB values; some of these loaders leave them as linear.
              if (COLOUR_MAPS.has(key)) texture.colorSpace = SRGBColorSpace;
              texture.needsUpdate = true;
            } else {
              material[key] = null;
              material.needsUpdate = true;
              texture.dispose();
            }
          }),
        );
      });
      await Promise.all(fills);
    },
  };
}

function forEachTexture(root, visit) {
  root.traverse((node) => {
    const materials = Array.isArray(node.material) ? node.material : [node.material];
    for (const material of materials) {
      if (!material) continue;
      for (const [key, value] of Object.entries(material)) {
        if (value?.isTexture) visit(material, key, value);
      }
    }
  });
}

// The picture of the file named `reference`, looked for by its name beside the model (the paths
// these formats store are often another machine's); null when it is not there or no picture.
async function readPicture(sideFiles, reference) {
  if (!sideFiles) return null;
  const name = reference.split(/[\\/]/).pop();
  const bytes = await sideFiles.read(name, SIDE_FILE_KINDS.texture);
  if (!bytes) return null;
  const url = URL.createObjectURL(new Blob([bytes]));
  try {
    return await new ImageLoader().loadAsync(url);
  } catch {
    sideFiles.note(SIDE_FILE_KINDS.texture, name, false, "not an image");
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}
