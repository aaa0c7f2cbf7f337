// Gives the memory of a model's big arrays back the moment they are done with, instead of
// whenever the script engine next collects garbage: WebKit's collector may leave hundreds of
// megabytes of a replaced model in place for several loads. Detaching an ArrayBuffer (a transfer
// to a new buffer of length 0) frees its contents at once; every view of it reads as empty
// afterwards, so only buffers that nothing will read again may be given here.

// Frees the contents of `buffer`; does nothing where the engine cannot detach buffers, for a
// buffer that is already detached, or for one that is shared between threads.
export function freeBuffer(buffer) {
  if (!(buffer instanceof ArrayBuffer) || buffer.detached !== false) return;
  buffer.transfer(0);
}

// Frees the arrays of a geometry's attributes, index and morph targets. The geometry must have
// been disposed (its GPU copies released) and must not be drawn again.
export function freeGeometryArrays(geometry) {
  const attributes = [
    ...Object.values(geometry.attributes ?? {}),
    ...Object.values(geometry.morphAttributes ?? {}).flat(),
    geometry.index,
  ];
  for (const attribute of attributes) {
    const array = attribute?.isInterleavedBufferAttribute ? attribute.data.array : attribute?.array;
    if (ArrayBuffer.isView(array)) freeBuffer(array.buffer);
  }
}
