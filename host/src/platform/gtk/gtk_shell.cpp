/*
 * Turns what the portable host asks of the desktop into calls on GTK dialogs, the
 * default-application launcher and the page's bridge. The window and view are borrowed pointers,
 * null until set_main_window() hands them over, and the dialogs take the window along at the
 * moment they are asked for.
 */
#include "gtk_shell.h"

#include <utility>

#include "bridge.h"
#include "dialog.h"
#include "launcher.h"

namespace vorn::gtk {

namespace {

// A window has no surface until it is realized; such a window counts as not minimized.
bool is_minimized(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

}  // namespace

void GtkShell::set_main_window(GtkWindow* window, WebKitWebView* view) {
    window_ = window;
    view_ = view;
}

void GtkShell::show_open_dialog(const OpenDialogSettings& settings,
                                std::function<void(DialogResult)> done) {
    show_model_dialog(settings, window_, std::move(done));
}

void GtkShell::show_save_dialog(const SaveDialogSettings& settings,
                                std::function<void(DialogResult)> done) {
    // Qualified, because the bare name would find this member function instead of the free one.
    vorn::gtk::show_save_dialog(settings, window_, std::move(done));
}

bool GtkShell::open_with_default_handler(std::string_view target) {
    return launch_default_handler(target);
}

bool GtkShell::raise_main_window() {
    // False means there is no window yet, whereas a hidden window still reports success.
    if (window_ == nullptr) return false;
    // A hidden window stays hidden: presenting it would show it.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return true;
    if (is_minimized(window_)) gtk_window_unminimize(window_);
    gtk_window_present(window_);
    return true;
}

void GtkShell::emit_event(std::string_view name, std::string_view payload_json) {
    if (view_ == nullptr) return;
    emit_to_page(view_, name, payload_json);
}

}  // namespace vorn::gtk
