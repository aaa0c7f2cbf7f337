/*
 * Derives the icon folder from the running executable's own link, so the working directory plays
 * no part; a failed link read or a missing folder leaves the theme untouched.
 */
#include "app_icon.h"

namespace vorn::gtk {

void add_build_tree_icons(GdkDisplay* display) {
    g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (executable == nullptr) return;
    g_autofree char* folder = g_path_get_dirname(executable);
    g_autofree char* icons = g_build_filename(folder, "icons", nullptr);
    if (!g_file_test(icons, G_FILE_TEST_IS_DIR)) return;
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), icons);
}

}  // namespace vorn::gtk
