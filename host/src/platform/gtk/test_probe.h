// The test build's view into the running program: a Unix socket that runs scripts in the page
// and reports the window's state, one JSON line per request. Release builds do not have it.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace vorn::gtk {

// Listens on "probe.sock" in the folder named by VORN_TEST_PROBE_DIR; without that variable
// there is no probe. Requests, one JSON object a line:
//   {"op": "eval", "body": "<async function body>"}  -> the body's result (promises awaited)
//   {"op": "window"}   -> title, sizes, minimum size, active, minimized
//   {"op": "timings"}  -> milliseconds from process start to first paint and page load
//   {"op": "minimize"} / {"op": "present"} / {"op": "close"}
// Answers: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
void start_test_probe(GtkWindow* window, WebKitWebView* view);

}  // namespace vorn::gtk
