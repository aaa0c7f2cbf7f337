import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { cadLibraryPlugin } from "./scripts/cad-library-route.mjs";
import { projectVersion } from "./scripts/project-version.mjs";
import { basisTranscoderPlugin } from "./scripts/basis-transcoder-library.mjs";
import { rhino3dmPlugin } from "./scripts/rhino3dm-library.mjs";
import { realpathSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = dirname(fileURLToPath(import.meta.url));

// The three.js core and the 3D engine's module are named in the entry document as module
// preloads: the page fetches and compiles them beside the entry module instead of after the screen
// has mounted; they run only when the entry module imports the engine. The three.js core's link
// comes right after the main script, the engine's after the stylesheet.
function preloadEngine() {
  return {
    name: "vorn-preload-engine",
    transformIndexHtml: {
      order: "post",
      handler(html, { bundle }) {
        if (!bundle) return html;
        const chunks = Object.values(bundle).filter((item) => item.type === "chunk");
        const named = (pattern) => chunks.find((chunk) => pattern.test(chunk.fileName));
        const three = named(/^assets\/three-[\w-]+\.js$/);
        const engine = named(/^assets\/engine-[\w-]+\.js$/);
        if (!three || !engine) throw new Error("the build has no three.js or 3D engine chunk");
        const link = (chunk) => `<link rel="modulepreload" crossorigin href="/${chunk.fileName}">`;
        const script = /<script type="module"[^>]*><\/script>/;
        if (!script.test(html)) throw new Error("the entry document has no main script");
        return html
          .replace(script, (tag) => `${tag}\n    ${link(three)}`)
          .replace("</head>", `  ${link(engine)}\n  </head>`);
      },
    },
  };
}

// The host embeds every file of dist/ and serves it under its own origin, so the build must
// write exactly the entry document, the page icon, the main module, the stylesheet, the screen's
// 3D engine module (preloaded, and imported apart from the screen), the three.js core, one module per
// loader, the glTF decoders (the meshopt decoder's module; Draco's and the Basis transcoder's
// wrapper scripts (the transcoder's rewritten at build time) and WebAssembly files, which their
// loaders fetch by URL and run in workers of their own), rhino3dm's script (rewritten too) and
// WebAssembly, which the 3DM loader
// runs alike, the zip library and the logo.
export default defineConfig({
  root: "ui",
  base: "/",
  publicDir: "public",
  // The dev server has no host beside it: it serves the CAD reader under /occt/ from the npm
  // package, as the host serves it from beside the program. The scripts of rhino3dm and the Basis
  // transcoder are rewritten for the build and the dev server alike.
  plugins: [
    svelte(),
    preloadEngine(),
    cadLibraryPlugin(),
    rhino3dmPlugin(),
    basisTranscoderPlugin(),
  ],
  // The AMF and FBX loaders import three.js's copy of the zip library, the same version as ours:
  // the build keeps one.
  resolve: {
    alias: [{ find: /^\.\.\/libs\/fflate\.module\.js$/, replacement: "fflate" }],
  },
  define: { "import.meta.env.VORN_VERSION": JSON.stringify(projectVersion()) },
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        manualChunks(id) {
          if (/[\\/]node_modules[\\/]three[\\/]build[\\/]/.test(id)) return "three";
          // The material library parser is only ever used beside the OBJ parser.
          if (/[\\/]loaders[\\/](OBJ|MTL)Loader\.js$/.test(id)) return "OBJLoader";
          return undefined;
        },
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          include: ["tests/unit/**/*.test.js"],
          // A file that needs a document (DOMParser, elements, events) asks for jsdom in its
          // first line; the rest skip its set-up, which took 40% of the unit tests' time. Worker
          // threads start faster than child processes, another sixth.
          environment: "node",
          pool: "threads",
        },
        // A clone whose node_modules links to another clone's reads the packages' files (the
        // decoders' WebAssembly) from where the link leads.
        server: { fs: { allow: [repoRoot, realpathSync(join(repoRoot, "node_modules"))] } },
      },
      {
        extends: true,
        test: {
          name: "browser",
          include: ["tests/browser/**/*.test.js"],
          environment: "node",
          globalSetup: ["tests/browser/global-setup.js"],
          // A file's browser and server start inside its first test (fixtures of the file),
          // which on a loaded machine takes as long as a hook could.
          testTimeout: 120000,
          hookTimeout: 120000,
          // Two files at a time: one file's tests draw in turn, so one Chromium leaves a core idle
          // while it waits on its page; with two the stage ends in about half the time.
          fileParallelism: true,
          maxWorkers: 2,
        },
      },
    ],
  },
});
