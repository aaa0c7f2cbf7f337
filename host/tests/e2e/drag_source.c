/* A drag source for the drop tests: a small window that offers the files named on its command
 * line as a file list, the way a file manager does, to whatever they are dragged onto. */
#include <gtk/gtk.h>

static GdkContentProvider* on_prepare(GtkDragSource* source, double x, double y, gpointer data) {
    (void)source;
    (void)x;
    (void)y;
    return gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, data);
}

static void on_activate(GtkApplication* app, gpointer data) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "vorn drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
    GtkWidget* label = gtk_label_new("drag me");
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), data);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    gtk_window_set_child(GTK_WINDOW(window), label);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
    GSList* files = NULL;
    for (int i = argc - 1; i >= 1; --i)
        files = g_slist_prepend(files, g_file_new_for_path(argv[i]));
    GdkFileList* list = gdk_file_list_new_from_list(files);
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), list);
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    g_slist_free_full(files, g_object_unref);
    return status;
}
