// The native open-file and save-file dialogs of the GTK backend.
#pragma once

#include <functional>

#include "../../shell.h"

namespace vorn::gtk {

// Shows a single-file open dialog limited to `filter` and returns at once; `done` runs exactly
// once, on the main thread, when the user picks a file or closes the dialog.
void show_model_dialog(const DialogFilter& filter, std::function<void(DialogResult)> done);

// Shows a save dialog limited to the settings' filter with the suggested name filled in and
// returns at once; `done` runs exactly once, on the main thread. GTK 4 asks before it lets the
// user pick a file that exists.
void show_save_dialog(const SaveDialogSettings& settings, std::function<void(DialogResult)> done);

}  // namespace vorn::gtk
