// The big model of the page benchmarks, made in memory.
import { binaryStl } from "../testkit/models/models.js";

// A wavy sheet of small triangles on a square grid: lots of distinct, visible faces.
export function sheetStl(count) {
  const side = Math.ceil(Math.sqrt(count / 2));
  const corners = [];
  const height = (i, j) => Math.sin(i * 0.05) * Math.cos(j * 0.05) * 20;
  for (let i = 0; i < side && corners.length < count; i += 1) {
    for (let j = 0; j < side && corners.length < count; j += 1) {
      const a = [i, height(i, j), j];
      const b = [i + 1, height(i + 1, j), j];
      const c = [i + 1, height(i + 1, j + 1), j + 1];
      const d = [i, height(i, j + 1), j + 1];
      corners.push([a, c, b]);
      if (corners.length < count) corners.push([a, d, c]);
    }
  }
  return binaryStl(corners);
}

// A Vite plugin serving `stl` at /bench-model.stl: the page downloads the file as bytes of its
// own rather than receiving it as a script string.
export function modelRoute(stl) {
  return {
    name: "bench-model",
    configureServer(server) {
      server.middlewares.use("/bench-model.stl", (_request, response) => {
        response.setHeader("content-type", "application/octet-stream");
        response.end(Buffer.from(stl.buffer, stl.byteOffset, stl.byteLength));
      });
    },
  };
}
