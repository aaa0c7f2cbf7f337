// Rewrites of the WebAssembly libraries' scripts whose bindings are built at start-up by compiling
// source text (Emscripten's embind): the page's content policy lets WebAssembly compile and never
// lets script text run, so each spot is replaced by a closure that does the same. A build fails
// when a rewrite no longer finds its place or any compiled text remains, so an upgrade of the
// package cannot ship a library that silently never starts.
import { readFileSync } from "node:fs";

// What must not remain: any compiling of source text.
const COMPILED_TEXT = [
  /\bnew\s+Function\b/,
  /(?<![\w$.])Function\s*\(/,
  /\(\s*Function\s*,/,
  /\breturn\s+Function\b/,
  /(?<![\w$.])eval\s*\(/,
];

// One rewrite: where it starts and ends in the script (the whole of one function or statement,
// found once) and what takes its place; `keepEnd` keeps the text it ends at.
function rewrite(library, source, { what, from, to, code, keepEnd = false }) {
  const start = source.indexOf(from);
  if (start < 0 || source.indexOf(from, start + 1) >= 0) {
    throw new Error(`${library}: ${what} is not where it was expected (${JSON.stringify(from)})`);
  }
  const end = source.indexOf(to, start);
  if (end < 0) throw new Error(`${library}: ${what} does not end as expected`);
  return source.slice(0, start) + code + source.slice(keepEnd ? end : end + to.length);
}

// These libraries start inside promises, so a start that fails would leave the loader's worker
// silent forever: in a worker, such a failure is thrown again, which the page hears as the
// worker's error.
export function withWorkerFailures(source) {
  return `${source}
if (typeof WorkerGlobalScope !== "undefined") {
  self.addEventListener("unhandledrejection", (event) => {
    throw event.reason;
  });
}
`;
}

// The script with every rewrite made; throws when one cannot be made or compiled text remains.
export function rewriteScript(library, source, rewrites) {
  const patched = withWorkerFailures(
    rewrites.reduce((text, change) => rewrite(library, text, change), source),
  );
  for (const pattern of COMPILED_TEXT) {
    const found = pattern.exec(patched);
    if (found) {
      const around = patched.slice(Math.max(0, found.index - 60), found.index + 60);
      throw new Error(`${library} still compiles source text: …${around}…`);
    }
  }
  return patched;
}

// A Vite plugin: `import url from "virtual:<name>-script"` gives the rewritten script's URL, a
// file of the build under a hashed name, or a path the dev server answers. `patch(source)` makes
// the rewrite of the package's script at `path`.
export function rewrittenScriptPlugin({ name, path, patch }) {
  const moduleId = `virtual:${name}-script`;
  const servedPath = `/@${name}/${name}.js`;
  let serving = false;
  const script = () => patch(readFileSync(path, "utf8"));
  return {
    name: `vorn-${name}`,
    configResolved(config) {
      serving = config.command === "serve";
    },
    buildStart() {
      // Fails the build at once, not at the first file that needs the library.
      if (!serving) script();
    },
    resolveId(id) {
      return id === moduleId ? `\0${moduleId}` : null;
    },
    load(id) {
      if (id !== `\0${moduleId}`) return null;
      if (serving) return `export default ${JSON.stringify(servedPath)};`;
      const ref = this.emitFile({ type: "asset", name: `${name}.js`, source: script() });
      return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (new URL(req.url, "http://localhost").pathname !== servedPath) return next();
        res.setHeader("content-type", "text/javascript");
        res.end(script());
      });
    },
  };
}
