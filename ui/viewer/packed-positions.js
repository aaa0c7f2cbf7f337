// Positions as one packed Float32Array of x, y, z, whatever the attribute's layout (interleaved,
// quantised or normalised integers).

// The attribute's own array when it is laid out so already, else a packed copy; a caller that
// hands the result on or changes it copies it first.
export function packedPositions(attribute) {
  if (isPacked(attribute)) return attribute.array;
  const positions = new Float32Array(attribute.count * 3);
  for (let i = 0; i < attribute.count; i++) {
    positions[i * 3] = attribute.getX(i);
    positions[i * 3 + 1] = attribute.getY(i);
    positions[i * 3 + 2] = attribute.getZ(i);
  }
  return positions;
}

function isPacked(attribute) {
  return (
    !attribute.isInterleavedBufferAttribute &&
    !attribute.normalized &&
    attribute.itemSize === 3 &&
    attribute.array instanceof Float32Array
  );
}
