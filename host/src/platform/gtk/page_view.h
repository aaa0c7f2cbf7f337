// The web view that shows our page: its own web context with the page's scheme, an ephemeral
// session (the program writes no files), and no way to any page of another origin.
#pragma once

#include <webkit/webkit.h>

#include "page_scheme.h"

namespace vorn::gtk {

// A new web view for the page of `routes.origin`, not yet loading anything. `routes` must
// outlive the view.
WebKitWebView* create_page_view(PageRoutes& routes, bool javascript);

}  // namespace vorn::gtk
