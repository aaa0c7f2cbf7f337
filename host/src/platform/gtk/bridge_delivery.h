// Getting the host's answers and events into the page of a web view.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <stop_token>
#include <string>

#include "../../bridge_protocol.h"

namespace vorn::gtk {

// Runs `script` in the page's main world; fire and forget. Scripts run in the order sent.
void evaluate_in_page(WebKitWebView* view, std::string script);

// Settles the page's request `id` with `value` (ok) or with the error text in `value`. A big
// answer goes ahead in pieces, only a few of them on their way at a time, so that the page can
// give up on it in between: once `stop` is requested nothing more of it is sent and its memory
// is let go. `done` runs once the reply is sent or given up.
void deliver_reply(WebKitWebView* view, RequestId id, bool ok, Json value, std::stop_token stop,
                   std::function<void()> done);

}  // namespace vorn::gtk
