// The product's content policy for the test pages served from the UI sources.
import { testPagePath } from "./fixtures.js";

// The product's policy, with the bridge origin of the GTK shell.
export const PRODUCT_POLICY =
  "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; " +
  "script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; connect-src 'self' ipc: http://ipc.localhost";

// A Vite plugin that serves the test page `page` (as `testPagePath` takes it) under the
// product's policy; `onRequest(pathname)` hears every path the server is asked for.
export function contentPolicyFor(page, onRequest = () => {}) {
  return {
    name: `content-policy-${page}`,
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        onRequest(new URL(req.url, "http://localhost").pathname);
        if (req.url.startsWith(testPagePath(page))) {
          res.setHeader("Content-Security-Policy", PRODUCT_POLICY);
        }
        next();
      });
    },
  };
}
