// Lint rules for the UI, its tests, the benchmarks and the sample generator.
import js from "@eslint/js";
import svelte from "eslint-plugin-svelte";
import globals from "globals";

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
    // Tests, benchmarks and tools run in Node and hand functions to the browser page.
    files: [
      "ui/tests/**",
      "bench/**",
      "samples/**",
      "scripts/**",
      "host/**",
      "**/*.mjs",
      "*.config.js",
    ],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
