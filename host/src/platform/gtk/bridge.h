// The page's command bridge over WebKitGTK: requests from ui/bridge.js reach the command dispatch
// and every call is answered exactly once; host events reach the page's listeners.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "../../commands.h"

namespace vorn::gtk {

// Registers the "vorn" script message handler on `view` (before its document loads) and routes
// its requests to `dispatch`. `context` must outlive the view.
void attach_bridge(WebKitWebView* view, CommandContext& context);

// Sends the event to every listener that the page of `view` registered for `name`.
void emit_to_page(WebKitWebView* view, std::string_view name, std::string_view payload_json);

}  // namespace vorn::gtk
