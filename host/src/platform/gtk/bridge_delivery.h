// Getting the host's answers and events into the page of a web view.
#pragma once

#include <webkit/webkit.h>

#include <string>

#include "../../bridge_protocol.h"

namespace vorn::gtk {

// Runs `script` in the page's main world; fire and forget. Scripts run in the order sent.
void evaluate_in_page(WebKitWebView* view, std::string script);

// Settles the page's request `id` with `value` (ok) or with the error text in `value`.
void deliver_reply(WebKitWebView* view, RequestId id, bool ok, const Json& value);

}  // namespace vorn::gtk
