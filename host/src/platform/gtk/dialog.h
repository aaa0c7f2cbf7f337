// The native open-file dialog of the GTK backend.
#pragma once

#include <functional>

#include "../../shell.h"

namespace vorn::gtk {

// Shows a single-file open dialog limited to `filter` and returns at once; `done` runs exactly
// once, on the main thread, when the user picks a file or closes the dialog.
void show_model_dialog(const DialogFilter& filter, std::function<void(DialogResult)> done);

}  // namespace vorn::gtk
