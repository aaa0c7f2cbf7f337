#include "dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

namespace vorn::gtk {

namespace {

struct PendingDialog {
    std::function<void(DialogResult)> done;
};

DialogResult result_of(GtkNativeDialog* dialog, int response) {
    if (response != GTK_RESPONSE_ACCEPT) return DialogCancelled{};
    g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    if (file == nullptr) return DialogCancelled{};
    if (g_autofree char* path = g_file_get_path(file)) return DialogPickedPath{path};
    // A choice from a remote location (a portal or GVfs mount without a FUSE path) has no path.
    g_autofree char* uri = g_file_get_uri(file);
    return DialogPickedUri{uri != nullptr ? uri : ""};
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    // Disconnect first so that destroying the dialog cannot answer a second time.
    g_signal_handlers_disconnect_by_data(dialog, data);
    DialogResult result = result_of(dialog, response);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    pending->done(std::move(result));
}

// One filter, the only one offered and the one selected. Suffix rules match in any letter case,
// also when handed to a desktop portal.
void set_filter(GtkFileChooserNative* dialog, const DialogFilter& filter) {
    g_autoptr(GtkFileFilter) file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (std::string_view extension : filter.extensions) {
        gtk_file_filter_add_suffix(file_filter, std::string(extension).c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), file_filter);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), file_filter);
}

// A dialog without a parent would open wherever the window manager puts new windows, possibly
// behind the main window, with the application's id for a title.
GtkFileChooserNative* new_dialog(const std::string& title, GtkWindow* parent,
                                 GtkFileChooserAction action) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    return dialog;
}

void show(GtkFileChooserNative* dialog, std::function<void(DialogResult)> done) {
    auto* pending = new PendingDialog{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_model_dialog(const OpenDialogSettings& settings, GtkWindow* parent,
                       std::function<void(DialogResult)> done) {
    // No folder or suggested name: the system's defaults apply.
    GtkFileChooserNative* dialog = new_dialog(settings.title, parent, GTK_FILE_CHOOSER_ACTION_OPEN);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    set_filter(dialog, settings.filter);
    show(dialog, std::move(done));
}

void show_save_dialog(const SaveDialogSettings& settings, GtkWindow* parent,
                      std::function<void(DialogResult)> done) {
    // Like the open dialog: the system's folder.
    GtkFileChooserNative* dialog = new_dialog(settings.title, parent, GTK_FILE_CHOOSER_ACTION_SAVE);
    set_filter(dialog, settings.filter);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), settings.suggested_name.c_str());
    show(dialog, std::move(done));
}

}  // namespace vorn::gtk
