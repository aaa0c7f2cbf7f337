// Where the window finds the product icon when the program runs from its build folder.
#pragma once

#include <gtk/gtk.h>

namespace vorn::gtk {

// Adds the icon theme folder beside the executable, when there is one, to the display's icon
// theme. An installed program has none there and takes its icon from the system's theme.
void add_build_tree_icons(GdkDisplay* display);

}  // namespace vorn::gtk
