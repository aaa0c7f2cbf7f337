import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { projectVersion } from "./scripts/project-version.mjs";

// The 3D engine's module and the three.js core it imports are named in the entry document as
// module preloads: the page fetches and compiles them beside the entry module instead of after
// the screen has mounted. They are still run only when the entry module imports them.
function preloadEngine() {
  return {
    name: "vorn-preload-engine",
    transformIndexHtml: {
      order: "post",
      handler(_html, { bundle }) {
        if (!bundle) return [];
        const chunks = Object.values(bundle).filter((item) => item.type === "chunk");
        const entry = chunks.find((chunk) => chunk.isEntry);
        const engine = chunks.find((chunk) =>
          /[\\/]screen[\\/]engine\.js$/.test(chunk.facadeModuleId ?? ""),
        );
        if (!engine) throw new Error("the build has no 3D engine chunk to preload");
        const loaded = new Set([entry?.fileName, ...(entry?.imports ?? [])]);
        return [engine.fileName, ...engine.imports]
          .filter((file) => !loaded.has(file))
          .map((file) => ({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` },
            injectTo: "head",
          }));
      },
    },
  };
}

// The host embeds every file of dist/ and serves it under its own origin, so the build must
// write exactly the entry document, the page icon, the main module, the stylesheet, the screen's
// 3D engine module (preloaded, and imported apart from the screen), the three.js core, one module per
// loader, the zip library and the logo.
export default defineConfig({
  root: "ui",
  base: "/",
  publicDir: "public",
  plugins: [svelte(), preloadEngine()],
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
          environment: "jsdom",
        },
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
          fileParallelism: false,
        },
      },
    ],
  },
});
