// The window `main`: one web view filling it, showing the embedded UI.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "../../commands.h"
#include "../../config.h"
#include "page_scheme.h"

namespace vorn::gtk {

struct MainWindow {
    GtkWindow* window;  // owned by the application
    WebKitWebView* view;
};

// Builds the window from `config.window`, connects the page's command bridge to `commands` and
// starts loading the start document. `routes` and `commands` must outlive the window.
MainWindow create_main_window(GtkApplication* app, const Config& config, PageRoutes& routes,
                              CommandContext& commands);

}  // namespace vorn::gtk
