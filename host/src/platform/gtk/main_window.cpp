/*
 * Assembles the main window from the configuration: first the window's own properties, then the
 * web view as its single child, then the handlers for drops and commands, and last the start
 * document. The view borrows the routes and the bridge borrows the command context. Watching for
 * the end of the web process comes after the bridge is attached, so that a restart finds the
 * bridge already cleaned up.
 */
#include "main_window.h"

#include <string>

#include "app_icon.h"
#include "bridge.h"
#include "page_restart.h"
#include "page_view.h"

#ifdef VORN_TEST_PROBE
#include "test_probe.h"
#endif

namespace vorn::gtk {

MainWindow create_main_window(GtkApplication* app, const Config& config, PageRoutes& routes,
                              CommandContext& commands) {
    const WindowSettings& settings = config.window;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), settings.menu_bar);
    // GTK takes null-terminated strings, hence these std::string copies.
    const std::string label(settings.label);
    const std::string title(settings.title);
    const std::string icon(config.identity.identifier);
    gtk_widget_set_name(window, label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
    gtk_window_set_deletable(GTK_WINDOW(window), settings.closable);
    gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);
    add_build_tree_icons(gtk_widget_get_display(window));
    gtk_window_set_icon_name(GTK_WINDOW(window), icon.c_str());

    WebKitWebView* view = create_page_view(routes, settings.javascript);
    // The minimum is asked of the content, so that no window manager can squeeze the page.
    gtk_widget_set_size_request(GTK_WIDGET(view), settings.min_width, settings.min_height);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    watch_drops(window, routes.drops);
    attach_bridge(view, commands);

#ifdef VORN_TEST_PROBE
    // Before the load and before the window is realized, so that the probe can time both.
    start_test_probe(GTK_WINDOW(window), view);
#endif

    const std::string start = std::string(config.origin.document_url);
    webkit_web_view_load_uri(view, start.c_str());
    // GObject runs handlers in the order they were connected, which puts the bridge's handler
    // ahead of this one.
    restart_page_when_its_process_ends(view, start);
    // The window has not been presented here; that is left to the caller.
    return {GTK_WINDOW(window), view};
}

}  // namespace vorn::gtk
