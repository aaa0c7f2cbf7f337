// The native open-file and save-file dialogs of the GTK backend.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "../../shell.h"

namespace vorn::gtk {

// Both dialogs are transient for `parent` and modal to it; without a parent (no window yet) they
// stand alone.

// Shows a single-file open dialog with the settings' title, limited to their filter, and returns
// at once; `done` runs exactly once, on the main thread, when the user picks a file or closes the
// dialog.
void show_model_dialog(const OpenDialogSettings& settings, GtkWindow* parent,
                       std::function<void(DialogResult)> done);

// Shows a save dialog with the settings' title, limited to their filter, with the suggested name
// filled in, and returns at once; `done` runs exactly once, on the main thread. GTK 4 asks before
// it lets the user pick a file that exists.
void show_save_dialog(const SaveDialogSettings& settings, GtkWindow* parent,
                      std::function<void(DialogResult)> done);

}  // namespace vorn::gtk
