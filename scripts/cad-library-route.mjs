// The CAD reader's files (occt-import-js), which the host serves from beside the program under
// /occt/ (host/src/cad_library.h), served from the npm package where no host runs: by the Vite
// dev server of `npm run dev` and by the test kit's servers.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const CAD_LIBRARY_FOLDER = fileURLToPath(
  new URL("../node_modules/occt-import-js/dist/", import.meta.url),
);
// The only files the host serves, with its types.
const CAD_LIBRARY_TYPES = {
  "/occt/occt-import-js.js": "text/javascript",
  "/occt/occt-import-js.wasm": "application/wasm",
};

// Answers a request for one of the CAD reader's files, and one under /occt/ for any other file
// with 404 as the host does; false for a path outside /occt/.
export async function answerCadLibrary(pathname, response) {
  if (!pathname.startsWith("/occt/")) return false;
  const type = CAD_LIBRARY_TYPES[pathname];
  const body =
    type &&
    (await readFile(join(CAD_LIBRARY_FOLDER, pathname.slice("/occt/".length))).catch(() => null));
  if (!body) {
    response.writeHead(404, { "content-type": "text/plain" }).end(`${pathname} was not found`);
    return true;
  }
  response.writeHead(200, { "content-type": type });
  response.end(body);
  return true;
}

// The Vite plugin that answers /occt/ on the dev server; the build takes none of it.
export function cadLibraryPlugin() {
  return {
    name: "vorn-cad-library",
    apply: "serve",
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const pathname = new URL(request.url, "http://localhost").pathname;
        answerCadLibrary(pathname, response).then((answered) => answered || next(), next);
      });
    },
  };
}
