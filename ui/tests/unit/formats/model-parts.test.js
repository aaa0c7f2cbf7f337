import { describe, expect, it, vi } from "vitest";
import {
  BufferAttribute,
  BufferGeometry,
  Group,
  Mesh,
  MeshBasicMaterial,
  MeshStandardMaterial,
  Texture,
} from "three";
import { createDefaultMaterial } from "../../../viewer/formats/default-material.js";
import {
  computeModelStats,
  disposeParts,
  exactArrayBuffer,
  makeModelPart,
} from "../../../viewer/formats/import.js";
import { splitThreeMfGroup } from "../../../viewer/formats/threemf.js";
import { expectDefaultMaterial } from "../fixtures/default-material.js";
import { BOX_QUADS, boxCorners, viewInLargerBuffer } from "../../../../testkit/models/models.js";

describe("makeModelPart and computeModelStats", () => {
  const boxMesh = (size) => {
    const geometry = new BufferGeometry();
    const corners = boxCorners(size).flat();
    geometry.setAttribute("position", new BufferAttribute(new Float32Array(corners), 3));
    geometry.setIndex(BOX_QUADS.flatMap(([a, b, c, d]) => [a, b, c, a, c, d]));
    return new Mesh(geometry, new MeshBasicMaterial());
  };

  it.each([
    ["  Left  ", 2, 0, "Left"],
    ["", 2, 1, "Model 2"],
    [" \t ", 3, 2, "Model 3"],
    ["Named", 1, 0, "file.3mf"],
  ])("object name %j, count %i, index %i is shown as %j", (objectName, count, index, name) => {
    const group = new Group();
    group.name = objectName;
    group.add(boxMesh());
    expect(makeModelPart(group, "file.3mf", count, index).name).toBe(name);
  });

  it("drops the root's own placement but keeps transforms inside", () => {
    const group = new Group();
    const inner = boxMesh([1, 2, 3]);
    inner.position.set(10, 0, 0);
    group.add(inner);
    group.position.set(5, 5, 5);
    group.rotation.set(0, 0, Math.PI / 2);
    group.scale.set(4, 4, 4);
    const part = makeModelPart(group, "x.stl", 1, 0);
    expect(group.position.toArray()).toEqual([0, 0, 0]);
    expect(group.scale.toArray()).toEqual([1, 1, 1]);
    expect(group.quaternion.toArray()).toEqual([0, 0, 0, 1]);
    expect(inner.getWorldPosition(inner.position.clone()).toArray()).toEqual([10, 0, 0]);
    expect(part.stats.boundingBox).toEqual({ x: 1, y: 2, z: 3 });
  });

  it("adds fractions of faces before rounding once, halves up", () => {
    const points = (count) => {
      const geometry = new BufferGeometry();
      geometry.setAttribute("position", new BufferAttribute(new Float32Array(count * 3), 3));
      return new Mesh(geometry);
    };
    const group = new Group();
    group.add(points(1), points(1), points(2), points(2)); // 1/3 + 1/3 + 2/3 + 2/3 = 2
    expect(computeModelStats(group)).toMatchObject({ vertices: 6, faces: 2 });
    const half = new Group();
    half.add(points(1), points(1), points(2), points(3)); // 7/3 = 2.33
    expect(computeModelStats(half).faces).toBe(2);
    const up = new Group();
    up.add(points(2), points(2), points(3), points(1), points(1), points(0)); // 9/3 + ... = 3
    expect(computeModelStats(up).faces).toBe(3);
  });

  it("gives a zero box for a subtree without geometry", () => {
    expect(computeModelStats(new Group())).toEqual({
      vertices: 0,
      faces: 0,
      boundingBox: { x: 0, y: 0, z: 0 },
    });
  });
});

describe("splitThreeMfGroup", () => {
  it("keeps children that hold something, in order, else the group itself", () => {
    const group = new Group();
    const first = new Group().add(new Mesh(new BufferGeometry()));
    const empty = new Group();
    const mesh = new Mesh(new BufferGeometry());
    group.add(first, empty, mesh);
    expect(splitThreeMfGroup(group)).toEqual([first, mesh]);
    const hollow = new Group().add(new Group());
    expect(splitThreeMfGroup(hollow)).toEqual([hollow]);
  });
});

describe("exactArrayBuffer", () => {
  it("copies exactly the viewed bytes", () => {
    const view = viewInLargerBuffer(new Uint8Array([1, 2, 3]));
    const buffer = exactArrayBuffer(view);
    expect(buffer.byteLength).toBe(3);
    expect([...new Uint8Array(buffer)]).toEqual([1, 2, 3]);
    expect(buffer).not.toBe(view.buffer);
  });

  it("hands over the buffer of a view that covers all of it, without a copy", () => {
    const view = new Uint8Array([1, 2, 3]);
    expect(exactArrayBuffer(view)).toBe(view.buffer);
  });
});

describe("disposeParts", () => {
  it("disposes geometries, every material of a list and the textures they hold", () => {
    const geometry = new BufferGeometry();
    const map = new Texture();
    const normalMap = new Texture();
    const materials = [new MeshStandardMaterial({ map, normalMap }), createDefaultMaterial()];
    const mesh = new Mesh(geometry, materials);
    const other = new Mesh(new BufferGeometry(), createDefaultMaterial());
    const spies = [geometry, ...materials, map, normalMap, other.geometry, other.material].map(
      (resource) => vi.spyOn(resource, "dispose"),
    );
    disposeParts([{ object: new Group().add(mesh) }, { object: other }]);
    spies.forEach((spy) => expect(spy).toHaveBeenCalledTimes(1));
  });

  it("disposes resources shared between parts once", () => {
    const geometry = new BufferGeometry();
    const material = createDefaultMaterial();
    const geometrySpy = vi.spyOn(geometry, "dispose");
    const materialSpy = vi.spyOn(material, "dispose");
    const parts = [0, 1].map(() => ({ object: new Mesh(geometry, material) }));
    disposeParts(parts);
    expect(geometrySpy).toHaveBeenCalledTimes(1);
    expect(materialSpy).toHaveBeenCalledTimes(1);
  });
});

describe("createDefaultMaterial", () => {
  it("makes a new material each time", () => {
    const a = createDefaultMaterial();
    expectDefaultMaterial(a);
    expect(createDefaultMaterial()).not.toBe(a);
  });
});
