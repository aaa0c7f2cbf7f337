// Lint rules for the UI, its tests, the test kit, the benchmarks and the sample generator.
import js from "@eslint/js";
import svelte from "eslint-plugin-svelte";
import globals from "globals";

// The UI's folders import one way only (README, "How it is built"): each entry names the files of
// a folder and the relative imports they may not make; the viewer never reaches the screen.
const up = (levels) => "\\.\\./".repeat(levels);
const screenSide = (levels) => `^${up(levels)}(screen|tools)/`;
const folderRules = [
  ["ui/*.{js,svelte}", ["^\\./(screen|tools|viewer)/"]],
  ["ui/tools/*", ["^\\.\\./screen/"]],
  ["ui/screen/flows/*", ["^\\.\\./[^./][^/]*$"]],
  ["ui/viewer/*.js", [screenSide(1), "^\\./(scene|tools|workers|formats)/"]],
  ["ui/viewer/tools/*", [screenSide(2), "^\\.\\./scene/"]],
  ["ui/viewer/workers/*", [screenSide(2), "^\\.\\./(scene|tools)/"]],
  ["ui/viewer/scene/*", [screenSide(2)]],
  ["ui/viewer/formats/*.js", [screenSide(2), "^\\.\\./(scene|tools|workers)/"]],
  [
    "ui/viewer/formats/{stl,ply,obj,gltf}/*",
    [
      screenSide(3),
      "^\\.\\./(\\.\\./)?(scene|tools|workers|threemf|slicers)/",
      "^\\.\\./[^./][^/]*$",
    ],
  ],
  [
    "ui/viewer/formats/threemf/*",
    [screenSide(3), "^\\.\\./(\\.\\./)?(scene|tools|workers|slicers)/", "^\\.\\./[^./][^/]*$"],
  ],
  [
    "ui/viewer/formats/slicers/*",
    [screenSide(3), "^\\.\\./(\\.\\./)?(scene|tools|workers)/", "^\\.\\./[^./][^/]*$"],
  ],
].map(([files, patterns]) => ({
  files: [files],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: patterns.map((regex) => ({
          regex,
          message: "This folder may not import that one: the UI's folders import one way only.",
        })),
      },
    ],
  },
}));

export default [
  { ignores: ["dist/", "build/", "build-*/", "node_modules/", "test-artifacts/"] },
  js.configs.recommended,
  ...svelte.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.browser },
    },
    rules: {
      // `x == null` is kept on purpose: it stands for null or undefined, as the host may send either.
      eqeqeq: ["error", "always", { null: "ignore" }],
      // Vitest fixtures must name what they use with an object pattern, also when it is empty.
      "no-empty-pattern": ["error", { allowObjectPatternsAsParameters: true }],
    },
  },
  {
    // Tests, the test kit, benchmarks and tools run in Node and hand functions to the browser page.
    files: [
      "ui/tests/**",
      "testkit/**",
      "bench/**",
      "samples/**",
      "scripts/**",
      "host/**",
      "**/*.mjs",
      "*.config.js",
    ],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  ...folderRules,
];
