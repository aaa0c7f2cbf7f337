#include "launcher.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

namespace vorn::gtk {

namespace {

// A file path that exists is always opened as a file, even when its text looks like a link
// ("a:b.stl"); everything else with a scheme is a link.
std::string uri_for_target(const std::string& target) {
    const bool exists = g_file_test(target.c_str(), G_FILE_TEST_EXISTS);
    if (!exists) {
        g_autofree char* scheme = g_uri_parse_scheme(target.c_str());
        if (scheme != nullptr) return target;
    }
    // GFile resolves a relative path against the working directory, as the file system would.
    g_autoptr(GFile) file = g_file_new_for_path(target.c_str());
    g_autofree char* uri = g_file_get_uri(file);
    return uri != nullptr ? uri : "";
}

}  // namespace

bool launch_default_handler(std::string_view target) {
    if (target.empty() || target.find('\0') != std::string_view::npos) return false;
    const std::string uri = uri_for_target(std::string(target));
    if (uri.empty()) return false;

    g_autoptr(GAppLaunchContext) context = nullptr;
    if (GdkDisplay* display = gdk_display_get_default()) {
        context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    }
    g_autoptr(GError) error = nullptr;
    return g_app_info_launch_default_for_uri(uri.c_str(), context, &error) != FALSE;
}

}  // namespace vorn::gtk
