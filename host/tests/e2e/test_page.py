"""The page in the window: served from the embedded files under vorn://localhost with the
content security policy, and kept from every other page."""

import hashlib
import json
import time

from harness import ViewerSuite, dist_dir, main

CONTENT_TYPES = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".ico": "image/vnd.microsoft.icon",
    ".png": "image/png",
    ".wasm": "application/wasm",
}

# Fetches `path` in the page and reports status, type, SHA-256 and length of the body.
FETCH_DIGEST = """
const response = await fetch(%s, {cache: "no-store"});
const bytes = await response.arrayBuffer();
const digest = await crypto.subtle.digest("SHA-256", bytes);
return {
  status: response.status,
  type: response.headers.get("content-type"),
  policy: response.headers.get("content-security-policy"),
  sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join(""),
  length: bytes.byteLength,
};
"""

# Runs `body` and collects the policy violations the page reports meanwhile.
WITH_VIOLATIONS = """
const violations = [];
const note = (event) => violations.push(event.effectiveDirective || event.violatedDirective);
document.addEventListener("securitypolicyviolation", note);
const result = await (async () => { %s })();
await new Promise((resolve) => setTimeout(resolve, 300));
document.removeEventListener("securitypolicyviolation", note);
return {result, violations};
"""


def fetch_digest(viewer, path):
    return viewer.eval(FETCH_DIGEST % json.dumps(path))


def with_violations(viewer, body):
    return viewer.eval(WITH_VIOLATIONS % body)


class Page(ViewerSuite):
    desktop_name = "page"

    def test_entry_document_and_its_files_come_from_the_embedded_table(self):
        page = self.viewer.eval("""return {
            title: document.title,
            href: location.href,
            secure: window.isSecureContext,
            files: [...document.querySelectorAll("script[src], link[href]")]
                .map((e) => e.src || e.href),
        }""")
        self.assertEqual(page["title"], "VORN 3D Viewer")
        self.assertEqual(page["href"], "vorn://localhost/index.html")
        self.assertTrue(page["secure"])
        self.assertTrue(any(f.endswith(".js") for f in page["files"]), page["files"])
        self.assertTrue(all(f.startswith("vorn://localhost/") for f in page["files"]))

    def test_every_built_file_is_served_whole_and_typed(self):
        files = sorted(p for p in dist_dir().rglob("*") if p.is_file())
        self.assertTrue(any(p.name.startswith("STLLoader-") for p in files), files)
        # The glTF decoders' files and rhino3dm's, each once: wrapper scripts (the transcoder's
        # rewritten under a name of its own), WebAssembly and modules.
        decoders = {"draco_wasm_wrapper-": 1, "draco_decoder-": 1, "basis_transcoder-": 1,
                    "basis-transcoder-": 1, "meshopt_decoder.module-": 1, "rhino3dm-": 2}
        for prefix, count in decoders.items():
            self.assertEqual(sum(p.name.startswith(prefix) for p in files), count, (prefix, files))
        for path in files:
            request = "/" + path.relative_to(dist_dir()).as_posix()
            with self.subTest(request=request):
                answer = fetch_digest(self.viewer, request)
                content = path.read_bytes()
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], CONTENT_TYPES[path.suffix])
                self.assertEqual(answer["length"], len(content))
                self.assertEqual(answer["sha256"], hashlib.sha256(content).hexdigest())
                if path.suffix == ".html":
                    self.assertIsNotNone(answer["policy"])
                else:
                    self.assertIsNone(answer["policy"])

    def test_unknown_paths_and_the_root_get_the_entry_document(self):
        entry = fetch_digest(self.viewer, "/index.html")
        for request in ("/scene.bin", "/", "/textures/wood.png", "/assets/missing.js"):
            with self.subTest(request=request):
                answer = fetch_digest(self.viewer, request)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], "text/html")
                self.assertEqual(answer["sha256"], entry["sha256"])

    def test_document_carries_the_six_directives_in_order(self):
        policy = fetch_digest(self.viewer, "/index.html")["policy"]
        names = [part.split()[0] for part in policy.split(";") if part.strip()]
        self.assertEqual(names[:6], ["default-src", "img-src", "style-src", "script-src",
                                     "worker-src", "connect-src"])

    def test_inline_script_is_refused_and_inline_style_applies(self):
        outcome = with_violations(self.viewer, """
            const script = document.createElement("script");
            script.textContent = "window.__inlineRan = true;";
            document.head.append(script);
            const styled = document.createElement("div");
            styled.setAttribute("style", "width: 37px");
            const sheet = document.createElement("style");
            sheet.textContent = ".probe-sheet { height: 23px; }";
            styled.className = "probe-sheet";
            document.head.append(sheet);
            document.body.append(styled);
            const size = [getComputedStyle(styled).width, getComputedStyle(styled).height];
            styled.remove();
            sheet.remove();
            return {ran: window.__inlineRan === true, size};
        """)
        self.assertFalse(outcome["result"]["ran"])
        self.assertEqual(outcome["result"]["size"], ["37px", "23px"])
        self.assertIn("script-src", outcome["violations"][0])

    def test_scripts_and_requests_elsewhere_are_refused(self):
        outcome = with_violations(self.viewer, """
            const external = await new Promise((resolve) => {
              const script = document.createElement("script");
              script.src = "https://example.com/x.js";
              script.onload = () => resolve("loaded");
              script.onerror = () => resolve("refused");
              document.head.append(script);
            });
            const attempt = (url) => fetch(url).then(() => "fetched", () => "refused");
            return {
              external,
              remote: await attempt("https://example.com/"),
              data: await attempt("data:text/plain,hello"),
            };
        """)
        self.assertEqual(outcome["result"],
                         {"external": "refused", "remote": "refused", "data": "refused"})
        self.assertTrue(any("script-src" in v for v in outcome["violations"]), outcome)
        self.assertTrue(any("connect-src" in v for v in outcome["violations"]), outcome)

    def test_images_from_data_and_blob_urls_load(self):
        loaded = self.viewer.eval("""
            const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
            const load = (src) => new Promise((resolve) => {
              const image = new Image();
              image.onload = () => resolve(image.naturalWidth);
              image.onerror = () => resolve(0);
              image.src = src;
            });
            const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
            const blob = URL.createObjectURL(new Blob([bytes], {type: "image/png"}));
            return [await load("data:image/png;base64," + png), await load(blob)];
        """)
        self.assertEqual(loaded, [1, 1])

    def test_the_view_goes_to_no_other_page_and_opens_no_window(self):
        for target in ("https://example.com/", "file:///etc/hostname", "about:blank",
                       "vorn://elsewhere/index.html"):
            with self.subTest(target=target):
                self.viewer.eval(f"location.href = {json.dumps(target)}; return null")
                time.sleep(0.5)
                self.assertEqual(self.viewer.eval("return location.href"),
                                 "vorn://localhost/index.html")
        opened = self.viewer.eval("""
            const link = document.createElement("a");
            link.href = "https://example.com/";
            link.target = "_blank";
            document.body.append(link);
            link.click();
            link.remove();
            return String(window.open("vorn://localhost/index.html"));
        """)
        self.assertEqual(opened, "null")
        time.sleep(0.5)
        self.assertEqual(len(self.desktop.find_windows("VORN 3D Viewer")), 1)
        self.assertEqual(self.viewer.window()["uri"], "vorn://localhost/index.html")


if __name__ == "__main__":
    main()
